"""Silence in, silence out: measurements of a network's resting output, and the
corrections that bring it to zero (train.silence_phase).

A stage network's raw output o in silence is added to the signal path as it is:
a constant o becomes a DC offset on the stage output and, while the network
settles from its reset state, a start-up thump. The reference is exactly 0 in
silence from rest, and after programme material it decays back to 0 (the
transformers' flux with their 4 Hz corner, so more slowly than the tube).
"""
import numpy as np
import torch

import nets as N
import signals as S

CONTROLS = tuple(float(v) for v in np.linspace(0.0, 1.0, 21))
SETTLE = 8192           # silent samples before the resting output is read
LIMIT = 1e-4            # largest resting output allowed (normalised domain)
QUIET = 1e-5            # a reference below this (normalised domain) has come to rest
PROGRAMME_LEN = 8192    # loud material before the silence of the after-programme check
PROGRAMME_DB = -3.0
PROGRAMME_SEED = {"tube": 3101, "A": 3201, "B": 3301, "tube_c05": 3101}
# after programme, the silence the reference needs to fall below QUIET:
# the tube's reference is 0 as soon as its input is, the transformers' flux decays at 4 Hz
TAIL = {"tube": SETTLE, "tube_c05": SETTLE, "A": 4 * SETTLE, "B": 4 * SETTLE}


def _run(job, net, x, chunk=4096):
    """Raw output over whole sequences from zero state / zero history; the recurrent networks
    run in time chunks with the state carried (the same numbers, less memory)."""
    if job["family"] == "film":
        return net(x)
    outs, state = [], None
    for s in range(0, x.shape[1], chunk):
        o, state = net(x[:, s:s + chunk], state)
        outs.append(o)
    return torch.cat(outs, 1)


def controls_for(job):
    return (0.5,) if job["stage"] == "tube_c05" else CONTROLS


@torch.no_grad()
def resting_from_zero(job, net, steps=SETTLE, controls=None):
    """(output after `steps` silent samples, largest |output| on the way there) per control,
    from zero state / zero history."""
    cs = controls or controls_for(job)
    a = torch.zeros(len(cs), steps)
    c = torch.tensor(cs, dtype=torch.float32)[:, None].expand(len(cs), steps)
    o = _run(job, net, N.net_inputs(job, a, c))
    return o[:, -1].numpy().astype(np.float64), o.abs().max(1).values.numpy().astype(np.float64)


def programme(stage):
    """Loud excitations of every kind, the same every time (their own seed)."""
    rng = np.random.default_rng(PROGRAMME_SEED[stage])
    return np.stack([S.make_signal(rng, PROGRAMME_LEN, kind=k, rms_db=PROGRAMME_DB, silence=False)[0]
                     for k in S.KINDS]).astype(np.float32)


@torch.no_grad()
def resting_after_programme(job, net, controls=None):
    """Largest |output| per control once the reference has decayed after loud programme
    material of every kind (the control held throughout)."""
    cs = controls or controls_for(job)
    if job["family"] == "film":
        # nothing older than the receptive field reaches the output: after SETTLE silent samples
        # a convolution network is where it comes to from zero history
        assert net.receptive_field <= SETTLE
        return np.abs(resting_from_zero(job, net, controls=cs)[0])
    prog = torch.from_numpy(programme(job["stage"]))
    n_prog, tail = prog.shape[0], TAIL[job["stage"]]
    a = torch.cat([prog.repeat(len(cs), 1), torch.zeros(len(cs) * n_prog, tail)], 1)
    c = torch.tensor(cs, dtype=torch.float32).repeat_interleave(n_prog)[:, None].expand_as(a)
    o = _run(job, net, N.net_inputs(job, a, c))[:, -1].abs().view(len(cs), n_prog)
    return o.max(1).values.numpy().astype(np.float64)


def measure(job, net):
    """Resting output from zero state (and the largest excursion on the way), and after
    programme material, over the whole control range."""
    end, peak = resting_from_zero(job, net)
    after = resting_after_programme(job, net)
    return dict(controls=np.array(controls_for(job)), end=end, peak=peak, after=after,
                worst=float(max(np.max(np.abs(end)), np.max(after))))


def film_rest_features(net, c):
    """Skip sum of a FiLM network at rest for constant controls c [n] -> [n, C], exactly and
    differentiably: once its receptive field holds nothing but silence at a constant control,
    every layer's input is constant in time, so each dilated convolution reduces to its summed
    taps."""
    C = net.channels
    c = c[:, None]                                             # [n, 1]
    w, b = net.film.weight[:, 0], net.film.bias
    inp = torch.cat([torch.zeros_like(c), c], 1)               # [n, 2]: silent input, control
    res = inp @ net.res_proj.weight[:, :, 0].t() + net.res_proj.bias
    h, skip = inp, None
    for l in range(net.layers):
        g0, b0 = 2 * C * l, 2 * C * l + C
        conv = getattr(net, f"conv{l}")
        a = torch.tanh((h @ conv.weight.sum(-1).t() + conv.bias) * (c * w[g0:g0 + C] + b[g0:g0 + C])
                       + c * w[b0:b0 + C] + b[b0:b0 + C])
        skip = a if skip is None else skip + a
        h = a + res if l == 0 else h + a
    return skip


def film_rest(net, c):
    """Resting output of a FiLM network for constant controls c [n]."""
    return (film_rest_features(net, c) @ net.linear.weight.t() + net.linear.bias)[:, 0]


# the output layer's last correction: resting rows on a finer grid than the check's, and
# programme material (from the training pool) whose output should change as little as possible
PROJECT_CONTROLS = 41
PROJECT_AFTER_CONTROLS = (0.0, 0.25, 0.5, 0.75, 1.0)
PROJECT_SEGMENTS = 96
PROJECT_LEN = 32768
PROJECT_SKIP = 2048
PROJECT_CHUNK = 8
PROJECT_TOL = 0.3          # resting rows weigh as an error of this fraction of LIMIT


def _features(job, net, x, chunk=4096):
    """What the output layer weighs, over whole sequences from zero state: [batch, time, H or C]."""
    if job["family"] == "film":
        return net.skip_sum(x)
    outs, state = [], None
    for s in range(0, x.shape[1], chunk):
        h, state = net.lstm(x[:, s:s + chunk], state)
        outs.append(h)
    return torch.cat(outs, 1)


@torch.no_grad()
def rest_features(job, net):
    """Output-layer features at rest: from zero state after SETTLE silent samples on a fine
    control grid and, for the recurrent networks, once the reference has decayed after loud
    programme material of every kind."""
    cs = (0.5,) if job["stage"] == "tube_c05" else tuple(np.linspace(0.0, 1.0, PROJECT_CONTROLS))
    ct = torch.tensor(cs, dtype=torch.float32)
    if job["family"] == "film":
        return film_rest_features(net, ct)
    rows = [_features(job, net, N.net_inputs(job, torch.zeros(len(cs), SETTLE),
                                        ct[:, None].expand(len(cs), SETTLE)))[:, -1]]
    after = (0.5,) if job["stage"] == "tube_c05" else PROJECT_AFTER_CONTROLS
    prog = torch.from_numpy(programme(job["stage"]))
    a = torch.cat([prog.repeat(len(after), 1), torch.zeros(len(after) * prog.shape[0], TAIL[job["stage"]])], 1)
    c = torch.tensor(after, dtype=torch.float32).repeat_interleave(prog.shape[0])[:, None].expand_as(a)
    rows.append(_features(job, net, N.net_inputs(job, a, c))[:, -1])
    return torch.cat(rows)


PROJECT_STEPS = 4         # Gauss-Newton steps of the FiLM correction
PROJECT_RCOND = 1e-3      # singular values below this fraction of the largest are left out


def project(job, net, pool, metric=None):
    """Brings a network to rest with a small correction of its weights; returns the largest
    resting output after it (on the rows the correction saw)."""
    return project_film(net, metric) if job["family"] == "film" else project_head(job, net, pool)


def _flat(params, grads):
    return torch.cat([g.reshape(-1) for g in grads]).double()


def _add(params, d):
    with torch.no_grad():
        off = 0
        for p in params:
            p += d[off:off + p.numel()].view_as(p).to(p.dtype)
            off += p.numel()


def film_rest_jacobian(net, scale):
    """Resting outputs on the fine control grid, and the SVD (rows kept above PROJECT_RCOND)
    of their Jacobian in the scaled weights."""
    params = list(net.parameters())
    ct = torch.tensor(np.linspace(0.0, 1.0, PROJECT_CONTROLS), dtype=torch.float32)
    r = film_rest(net, ct)
    J = torch.stack([_flat(params, torch.autograd.grad(r[k], params, retain_graph=True))
                     for k in range(len(ct))]) * scale
    U, S, Vh = torch.linalg.svd(J, full_matrices=False)
    keep = S > S[0] * PROJECT_RCOND
    return r.detach().double(), U[:, keep], S[keep], Vh[keep]


def metric_scale(net, metric):
    n = sum(p.numel() for p in net.parameters())
    return torch.ones(n, dtype=torch.float64) if metric is None else 1.0 / torch.sqrt(metric.double())


def project_film(net, metric=None, steps=PROJECT_STEPS):
    """The smallest change of all weights (Gauss-Newton with the exact resting output,
    film_rest, truncated pseudo-inverse) that brings the resting output to 0 on the fine
    control grid, measured in the metric (per weight: how much the output on programme
    material leans on it) so that those weights move least. The resting output depends on
    the control through a handful of smooth directions, so the change stays small."""
    params = list(net.parameters())
    scale = metric_scale(net, metric)
    for _ in range(steps):
        r, U, S, Vh = film_rest_jacobian(net, scale)
        _add(params, -(Vh.T @ ((U.T @ r) / S)) * scale)
    with torch.no_grad():
        ct = torch.tensor(np.linspace(0.0, 1.0, PROJECT_CONTROLS), dtype=torch.float32)
        return float(film_rest(net, ct).abs().max())


def tangent(net, metric, d):
    """A weight change d (flat) without its part that would move the resting outputs (to first
    order), in the metric's geometry: training steps that keep the network at rest."""
    scale = metric_scale(net, metric)
    _, _, _, Vh = film_rest_jacobian(net, scale)
    z = d / scale
    return (z - Vh.T @ (Vh @ z)) * scale


@torch.no_grad()
def project_head(job, net, pool):
    """Corrects the output layer (weights and bias) so that the network rests: the smallest
    change of its output on programme material (training pool segments chosen by the job's
    seed) that brings the resting outputs to 0, by weighted least squares. Nothing feeds the
    output back, so the features do not move and the correction is exact. Returns the largest
    resting output after it."""
    rng = np.random.default_rng([job["seed"], 404])
    # the quick pool holds fewer segments than a full run uses
    segments = min(PROJECT_SEGMENTS, pool["a"].shape[0])
    idx = np.sort(rng.choice(pool["a"].shape[0], segments, replace=False))
    one = lambda m: torch.cat([m.double(), torch.ones(m.shape[0], 1, dtype=torch.float64)], 1)
    # the programme rows only matter through their triangular factor: built a few segments at
    # a time, so that memory stays small however many rows there are
    Rf, rows = None, 0
    for k in range(0, len(idx), PROJECT_CHUNK):
        a = torch.from_numpy(pool["a"][idx[k:k + PROJECT_CHUNK], :PROJECT_LEN])
        c = torch.from_numpy(pool["c"][idx[k:k + PROJECT_CHUNK], :PROJECT_LEN])
        F = one(_features(job, net, N.net_inputs(job, a, c))[:, PROJECT_SKIP:].reshape(-1, net.linear.weight.shape[1]))
        rows += F.shape[0]
        Rf = torch.linalg.qr(F if Rf is None else torch.cat([Rf, F]), mode="r")[1]
    R1 = one(rest_features(job, net))
    wb = torch.cat([net.linear.weight[0].double(), net.linear.bias.double()])
    r = R1 @ wb
    wr = 1.0 / (PROJECT_TOL * LIMIT * np.sqrt(R1.shape[0]))
    A = torch.cat([Rf / np.sqrt(rows), R1 * wr])
    rhs = torch.cat([torch.zeros(Rf.shape[0], dtype=torch.float64), -r * wr])
    delta = torch.linalg.lstsq(A, rhs[:, None], driver="gelsd").solution[:, 0]
    new = (wb + delta).float()
    net.linear.weight[0] = new[:-1]
    net.linear.bias[0] = new[-1]
    return float((R1 @ new.double()).abs().max())
