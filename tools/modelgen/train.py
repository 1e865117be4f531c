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


def norm_factor(job):
    return 1.0 if not job["residual"] else K.NORM_FACTOR[job["stage"]]


def make_net(job):
    if job["family"] == "lstm":
        net = N.LstmNet(job["hidden"], job["inputs"])
        with torch.no_grad():
            net.linear.weight.zero_()
            net.linear.bias.zero_()
        return net
    return N.FilmNet(job["channels"], job["layers"])


def net_inputs(job, a, c):
    """Model input in the processor's normalised domain: u = a / nf (and c)."""
    nf = norm_factor(job)
    u = a / nf
    if job["family"] == "lstm" and job["inputs"] == 1:
        return u.unsqueeze(-1)
    return torch.stack([u, c], dim=-1)


def net_output_to_y(job, o, a):
    """Stage output in the table domain: a + nf * o for residual stages, o otherwise."""
    if job["family"] == "film" or job["residual"]:
        return a + norm_factor(job) * o
    return o


def seq_loss(y, ref):
    """Pre-emphasised and plain error-to-signal ratios per sequence, plus DC."""
    e = y - ref
    pe = e[:, 1:] - PRE_EMPHASIS * e[:, :-1]
    pr = ref[:, 1:] - PRE_EMPHASIS * ref[:, :-1]
    T = y.shape[1]
    esr_pe = (pe ** 2).sum(1) / ((pr ** 2).sum(1) + T * EPS * 0.1)
    esr = (e ** 2).sum(1) / ((ref ** 2).sum(1) + T * EPS)
    dc = e.mean(1) ** 2 / ((ref ** 2).mean(1) + EPS)
    return (esr_pe + 0.5 * esr + dc).mean()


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
    return dict(full=full, nonlin=nonlin, mean_full=pooled)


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
    iters = (20 if quick else job["iters"]) + extra_iters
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
            g["lr"] = lr_at(it, iters, lr0, lr1)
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
