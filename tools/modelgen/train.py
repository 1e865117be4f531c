"""Training of one network document, resumable from its checkpoint."""
import copy
import json
import os
import time

import numpy as np
import torch

import catalog as K
import data as D
import nets as N
import silence as Si

HERE = os.path.dirname(os.path.abspath(__file__))
CKPT = os.path.join(HERE, "checkpoints")
BATCH = 16
CHUNK = 1024          # truncated back-propagation length of the LSTM
LSTM_WARM = 512       # samples run without gradient before the trained chunks
LSTM_CHUNKS = 2
FILM_LOSS_LEN = 2048
PRE_EMPHASIS = 0.85
EPS = 1e-4            # energy floor (about -40 dB) of the per-sequence error ratio
VALID_EVERY = 50
PE_WEIGHT = float(os.environ.get("MODELGEN_PE_WEIGHT", "1.0"))
PLAIN_WEIGHT = float(os.environ.get("MODELGEN_PLAIN_WEIGHT", "0.5"))
# the resting phase (FiLM): learning rate, validation interval; a copy qualifies when it rests
# within half the limit
SILENCE_LR = (1e-4, 1e-5)
SILENCE_VALID_EVERY = 25
SILENCE_SELECT = 0.5 * Si.LIMIT
METRIC_FLOOR = 1e-3   # of the mean: weights the programme material ignores still count a little


norm_factor = N.norm_factor
net_inputs = N.net_inputs


def make_net(job):
    if job["family"] == "lstm":
        net = N.LstmNet(job["hidden"], job["inputs"])
        with torch.no_grad():
            net.linear.weight.zero_()
            net.linear.bias.zero_()
        return net
    return N.FilmNet(job["channels"], job["layers"])


def net_output_to_y(job, o, a):
    """Stage output in the table domain: a + nf * o for residual stages, o otherwise."""
    if job["family"] == "film" or job["residual"]:
        return a + norm_factor(job) * o
    return o


def seq_loss(y, ref):
    """Error-to-signal ratio over the whole batch, pre-emphasised (1 - 0.85 z^-1) plus half
    the plain ratio plus DC, and a small share of the same ratio taken per sequence with an
    energy floor: the pooled ratio follows the loud material, the per-sequence term keeps
    quiet and silent passages quiet."""
    e = y - ref
    pe = e[:, 1:] - PRE_EMPHASIS * e[:, :-1]
    pr = ref[:, 1:] - PRE_EMPHASIS * ref[:, :-1]
    T = y.shape[1]
    pooled = (PE_WEIGHT * (pe ** 2).sum() / ((pr ** 2).sum() + 1e-9)
              + PLAIN_WEIGHT * (e ** 2).sum() / ((ref ** 2).sum() + 1e-9)
              + (e.mean(1) ** 2).sum() / ((ref ** 2).mean(1).sum() + 1e-9))
    per_seq = ((pe ** 2).sum(1) / ((pr ** 2).sum(1) + T * EPS * 0.1)
               + 0.5 * (e ** 2).sum(1) / ((ref ** 2).sum(1) + T * EPS)).mean()
    return pooled + 0.05 * per_seq


@torch.no_grad()
def run_full(job, net, a, c):
    """Network over whole sequences from zero state / zero history -> y (table domain)."""
    a = torch.as_tensor(a, dtype=torch.float32)
    c = torch.as_tensor(c, dtype=torch.float32)
    x = net_inputs(job, a, c)
    if job["family"] == "lstm":
        o, _ = net(x)
    else:
        o = net(x)
    return net_output_to_y(job, o, a).numpy().astype(np.float64)


def esr(y, ref, axis=-1):
    return np.sum((y - ref) ** 2, axis) / np.maximum(np.sum(ref ** 2, axis), 1e-30)


def evaluate(job, net, val):
    y = run_full(job, net, val["a"], val["c"])
    ref = val["y"].astype(np.float64)
    a = val["a"].astype(np.float64)
    full = esr(y, ref)
    nonlin = esr(y - a, ref - a)
    # one figure over the whole set: error energy over reference energy, all sequences pooled
    pooled = float(np.sum((y - ref) ** 2) / np.sum(ref ** 2))
    pooled_nonlin = float(np.sum((y - ref) ** 2) / np.sum((ref - a) ** 2))
    return dict(full=full, nonlin=nonlin, mean_full=pooled, pooled_nonlin=pooled_nonlin)


@torch.no_grad()
def silent_outputs(job, net, controls=(0.0, 0.25, 0.5, 0.75, 1.0), steps=8192):
    """Raw network output o after `steps` silent samples at each control value."""
    outs = []
    for cv in controls:
        a = torch.zeros(1, steps)
        c = torch.full((1, steps), float(cv))
        x = net_inputs(job, a, c)
        o = net(x)[0] if job["family"] == "lstm" else net(x)
        outs.append(float(o[0, -1]))
    return np.array(outs)


def sample_batch(pool, rng, length):
    n_seg, seg_len = pool["a"].shape
    idx = rng.integers(0, n_seg, BATCH)
    off = rng.integers(0, seg_len - length + 1, BATCH)
    take = lambda k: torch.from_numpy(np.stack([pool[k][i, o:o + length] for i, o in zip(idx, off)]))
    return take("a"), take("c"), take("y")


def train_step_lstm(job, net, opt, batch):
    a, c, y = batch
    x = net_inputs(job, a, c)
    with torch.no_grad():
        _, state = net(x[:, :LSTM_WARM])
    losses = []
    for k in range(LSTM_CHUNKS):
        s = LSTM_WARM + k * CHUNK
        o, state = net(x[:, s:s + CHUNK], state)
        loss = seq_loss(net_output_to_y(job, o, a[:, s:s + CHUNK]), y[:, s:s + CHUNK])
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        opt.step()
        state = tuple(t.detach() for t in state)
        losses.append(float(loss))
    return float(np.mean(losses))


def train_step_film(job, net, opt, batch):
    a, c, y = batch
    o = net(net_inputs(job, a, c))[:, -FILM_LOSS_LEN:]
    loss = seq_loss(net_output_to_y(job, o, a[:, -FILM_LOSS_LEN:]), y[:, -FILM_LOSS_LEN:])
    opt.zero_grad()
    loss.backward()
    torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
    opt.step()
    return float(loss)


def silence_step_film(job, net, opt, batch, metric):
    """The earlier phases' loss, with every update stripped of its part that would move the
    resting output (Si.tangent): the network starts at rest (Si.project) and stays there
    while the programme material pulls its fidelity back."""
    a, c, y = batch
    L = FILM_LOSS_LEN
    o = net(net_inputs(job, a, c))[:, -L:]
    loss = seq_loss(net_output_to_y(job, o, a[:, -L:]), y[:, -L:])
    opt.zero_grad()
    loss.backward()
    torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
    params = list(net.parameters())
    before = torch.cat([p.detach().reshape(-1) for p in params]).double()
    opt.step()
    after = torch.cat([p.detach().reshape(-1) for p in params]).double()
    d = Si.tangent(net, metric, after - before)
    with torch.no_grad():
        off = 0
        for p in params:
            p.copy_((before[off:off + p.numel()] + d[off:off + p.numel()]).view_as(p).float())
            off += p.numel()
    return float(loss)


def output_metric(job, net, pool, length, batches=8):
    """Per weight, the summed squared sensitivity of the output on programme material (the
    diagonal of the Gauss-Newton matrix, estimated with random signs over a few batches of
    their own seeds), with a floor: how much the programme material leans on each weight."""
    params = list(net.parameters())
    acc = torch.zeros(sum(p.numel() for p in params), dtype=torch.float64)
    for b in range(batches):
        rng = np.random.default_rng([job["seed"], 11, b])
        a, c, _ = sample_batch(pool, rng, length)
        o = net(net_inputs(job, a, c))[:, -FILM_LOSS_LEN:]
        signs = torch.from_numpy(rng.choice([-1.0, 1.0], size=tuple(o.shape)).astype(np.float32))
        g = torch.autograd.grad((o * signs).sum(), params)
        acc += torch.cat([x.reshape(-1) for x in g]).double() ** 2 / batches
    return acc + METRIC_FLOOR * acc.mean()


def silence_phase(job, net, quick, resume, store, log=print):
    """The last phase: silent input must give a silent output. Returns (iterations, seconds,
    whether the network came to rest).

    LSTM: the output layer sees nothing fed back, so correcting it leaves every hidden state as
    it was: Si.project_head finds the smallest change of the output on programme material that
    zeroes the resting outputs, and that is all (training on with a resting term in the loss
    only made the fidelity worse than the correction alone).
    FiLM: the weights are first corrected onto the resting manifold (Si.project, in the metric of
    output_metric), then trained on the earlier phases' loss with every update kept tangent to
    it (Adam at a low learning rate), so the fidelity the correction cost comes back while the
    network stays at rest. At the start and every SILENCE_VALID_EVERY iterations a copy,
    corrected for the drift the tangent steps leave, is validated; of those that rest within
    SILENCE_SELECT, the lowest validation error wins."""
    name = job["name"]
    pool = D.load_pool(job["stage"], quick)
    val = D.load_validation(job["stage"], "check", quick)
    t0 = time.time()
    if job["family"] == "lstm":
        worst = Si.project(job, net, pool)
        seconds = time.time() - t0
        log(f"{name}: output layer corrected to rest: valid {evaluate(job, net, val)['mean_full']:.5f} "
            f"rest {worst:.2e} ({seconds / 60:.1f} min)")
        return 0, seconds, worst <= SILENCE_SELECT
    iters = 10 if quick else job["silence"]
    opt = torch.optim.Adam(net.parameters(), lr=SILENCE_LR[0])
    length = net.receptive_field - 1 + FILM_LOSS_LEN
    it, best, best_state, history, elapsed = 0, None, None, [], 0.0
    if resume:
        net.load_state_dict(resume["net"])
        opt.load_state_dict(resume["opt"])
        it, best, best_state, history = resume["iter"], resume["best"], resume["best_state"], resume["history"]
        elapsed = resume["elapsed"]
        metric = resume["metric"]
        log(f"{name}: resting phase resumed at iteration {it}")
    else:
        metric = output_metric(job, net, pool, length)
        Si.project(job, net, pool, metric)
    running = []
    every = 5 if quick else SILENCE_VALID_EVERY
    while True:
        if it % every == 0 or it == iters:
            cand = copy.deepcopy(net)
            worst = Si.project(job, cand, pool, metric)
            esr_v = evaluate(job, cand, val)["mean_full"]
            score = (0, esr_v) if worst <= SILENCE_SELECT else (1, worst)
            history.append((it, float(np.mean(running)) if running else float("nan"), esr_v, worst))
            running = []
            if best is None or score < tuple(best):
                best, best_state = score, copy.deepcopy(cand.state_dict())
            now = elapsed + time.time() - t0
            log(f"{name}: resting it {it}/{iters} train {history[-1][1]:.5f} valid {esr_v:.5f} "
                f"rest {worst:.2e} best {best[1]:.5f}{'' if best[0] == 0 else ' (not at rest)'} "
                f"({now / 60:.1f} min)")
            store(dict(net=net.state_dict(), opt=opt.state_dict(), iter=it, best=best,
                       best_state=best_state, history=history, elapsed=now, metric=metric))
        if it >= iters:
            break
        for g in opt.param_groups:
            g["lr"] = lr_at(it, iters, *SILENCE_LR)
        rng = np.random.default_rng([job["seed"], 7, it])
        running.append(silence_step_film(job, net, opt, sample_batch(pool, rng, length), metric))
        it += 1
    elapsed += time.time() - t0
    net.load_state_dict(best_state)
    return iters, elapsed, best[0] == 0


def center_silence(job, net):
    """Shift the output bias so the silent output is centred on 0 over the control range.

    A network that hums a constant offset in silence would add it to every
    quiet passage; the remaining spread over the control range is reported.
    """
    s = silent_outputs(job, net)
    with torch.no_grad():
        net.linear.bias -= float((s.max() + s.min()) * 0.5)
    return silent_outputs(job, net)


def lr_at(it, iters, lr0, lr1):
    return lr0 * (lr1 / lr0) ** (min(it, iters) / max(iters, 1))


def train(job, quick, out_dir, extra_iters=0, log=print):
    torch.set_num_threads(1)
    torch.manual_seed(job["seed"])
    name = job["name"]
    # first phase: the family's iteration count; further phases ("more") continue on the
    # same checkpoint, each with the learning rate restarted low on the schedule of its own
    # end: for ladder steps that came out too close and small nets far from their aim
    base = 20 if quick else job["iters"]
    more = job.get("more", 0)
    more = [] if quick else (list(more) if isinstance(more, (list, tuple)) else [more] if more else [])
    if extra_iters:                      # --more N replaces the last further phase
        more = more[:-1] + [extra_iters] if more else [extra_iters]
    ends = [base]
    for m in more:
        ends.append(ends[-1] + m)
    iters = ends[-1]
    pool = D.load_pool(job["stage"], quick)
    val = D.load_validation(job["stage"], "check", quick)
    net = make_net(job)
    lr0, lr1 = (3e-3, 1e-4) if job["family"] == "lstm" else (4e-3, 1e-4)
    opt = torch.optim.Adam(net.parameters(), lr=lr0)
    os.makedirs(CKPT, exist_ok=True)
    ck_path = os.path.join(CKPT, f"{name}{'_quick' if quick else ''}.pt")
    start, best, best_state, history, elapsed = 0, float("inf"), None, [], 0.0
    if os.path.exists(ck_path):
        ck = torch.load(ck_path)
        net.load_state_dict(ck["net"])
        opt.load_state_dict(ck["opt"])
        start, best, best_state, history = ck["iter"], ck["best"], ck["best_state"], ck["history"]
        elapsed = ck.get("elapsed", 0.0)
        log(f"{name}: resumed at iteration {start}, best {best:.5f}")
    if job["family"] == "lstm":
        length = LSTM_WARM + LSTM_CHUNKS * CHUNK
        step = train_step_lstm
    else:
        length = net.receptive_field - 1 + FILM_LOSS_LEN
        step = train_step_film
    t0 = time.time()
    running = []
    it = start
    while it < iters:
        for g in opt.param_groups:
            g["lr"] = lr_at(it, next(e for e in ends if it < e), lr0, lr1)
        rng = np.random.default_rng([job["seed"], it])
        running.append(step(job, net, opt, sample_batch(pool, rng, length)))
        it += 1
        if it % (10 if quick else VALID_EVERY) == 0 or it == iters:
            ev = evaluate(job, net, val)
            history.append((it, float(np.mean(running)), ev["mean_full"]))
            running = []
            if ev["mean_full"] < best:
                best = ev["mean_full"]
                best_state = copy.deepcopy(net.state_dict())
            now = elapsed + time.time() - t0
            log(f"{name}: it {it}/{iters} train {history[-1][1]:.5f} valid {ev['mean_full']:.5f} "
                f"best {best:.5f} ({now / 60:.1f} min)")
            torch.save(dict(net=net.state_dict(), opt=opt.state_dict(), iter=it, best=best,
                            best_state=best_state, history=history, elapsed=now), ck_path + ".tmp")
            os.replace(ck_path + ".tmp", ck_path)
    elapsed += time.time() - t0
    net.load_state_dict(best_state)
    silent = center_silence(job, net)
    if "silence" in job:
        # the resting phase starts from exactly the weights the earlier phases give the document
        def store(state):
            ck = torch.load(ck_path)
            ck["silence"] = state
            torch.save(ck, ck_path + ".tmp")
            os.replace(ck_path + ".tmp", ck_path)
        resume = torch.load(ck_path).get("silence") if os.path.exists(ck_path) else None
        rest_iters, rest_seconds, at_rest = silence_phase(job, net, quick, resume, store, log)
        iters += rest_iters
        elapsed += rest_seconds
        silent = np.array([Si.measure(job, net)["worst"]])
        if not at_rest and not quick:
            raise RuntimeError(f"{name}: no weights of the resting phase came to rest")
    ev = evaluate(job, net, val)
    write_network_document(job, net, ev["mean_full"], out_dir, quick,
                           dict(iterations=iters, minutes=round(elapsed / 60, 1)))
    log(f"{name}: done, validation ESR {ev['mean_full']:.5f}, silent output max "
        f"{np.max(np.abs(silent)):.2e}, {elapsed / 60:.1f} min")
    return ev["mean_full"]


def training_info(job, quick, extra):
    info = {
        "source": "synthetic reference model, not hardware",
        "reference": "tools/modelgen reference model, stage " + {"tube": "tube", "A": "transformer A",
                                                                   "B": "transformer B",
                                                                   "tube_c05": "tube at drive 0.5"}[job["stage"]],
        "sample_rate": 96000,
        "seed": job["seed"],
        "generator": K.GENERATOR_VERSION,
        "mode": "quick (pipeline check, barely trained)" if quick else "full",
    }
    info.update(extra)
    return info


def write_network_document(job, net, best_loss, out_dir, quick, extra):
    info = training_info(job, quick, extra)
    path = os.path.join(out_dir, job["name"] + ".json")
    mode = "validation ESR, full output, mean over held-out sequences"
    if job["family"] == "lstm" and job["inputs"] == 1:
        meta = {"input_size": 1, "hidden_size": job["hidden"], "num_layers": 1, "architecture": "LSTM"}
        doc = N.lstm_document(net, meta, top_level={"best_loss": float(best_loss), "best_loss_mode": mode,
                                                    "training_info": info})
    elif job["family"] == "lstm":
        gmin, gmax = K.GAIN_RANGE[job["stage"]]
        meta = {
            "norm_factor": K.NORM_FACTOR[job["stage"]],
            "residual": True,
            "input_size": 2,
            "hidden_size": job["hidden"],
            "num_layers": 1,
            "architecture": "LSTM",
            "gain_min_db": gmin,
            "gain_max_db": gmax,
            "best_loss": float(best_loss),
            "best_loss_mode": mode,
            "training_info": info,
        }
        doc = N.lstm_document(net, meta)
    else:
        gmin, gmax = K.GAIN_RANGE[job["stage"]]
        meta = {
            "architecture": "FiLMHybrid",
            "num_layers": job["layers"],
            "norm_factor": K.NORM_FACTOR[job["stage"]],
            "residual": True,
            "input_size": 2,
            "conv_channels": job["channels"],
            "kernel_size": 3,
            "dilations": N.film_dilations(job["layers"]),
            "gain_min_db": gmin,
            "gain_max_db": gmax,
            "best_loss": float(best_loss),
            "best_loss_mode": mode,
            "training_info": info,
        }
        doc = N.film_document(net, meta)
    N.write_document(path, doc)
