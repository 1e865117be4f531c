"""Training pools and held-out validation sets, cached under work/."""
import os

import numpy as np

import reference as R
import signals as S

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(HERE, "work")

# The transformers bend only at high tolerance and level; their pools draw half the levels
# from the top 20 dB and the controls as sqrt(u), so that corner is not starved.
TOP_HEAVY = ("A", "B")
TRAIN_SEED = {"tube": 1101, "A": 1201, "B": 1301, "tube_c05": 1101}
VALID_SEED = {"tube": 2101, "A": 2201, "B": 2301, "tube_c05": 2101}

# held-out grid of the fidelity report: control settings x levels (RMS dB re a)
REPORT_CONTROLS = (0.0, 0.25, 0.5, 0.75, 1.0)
REPORT_LEVELS = (-40.0, -24.0, -12.0, -3.0)
# the smaller grid used to pick the best checkpoint while training
CHECK_CONTROLS = (0.0, 0.5, 1.0)
CHECK_LEVELS = (-30.0, -12.0, -3.0)


def _ref_stage(stage):
    return "tube" if stage == "tube_c05" else stage


def make_pool(stage, n_seg, seg_len):
    """n_seg excitation segments with control tracks and reference outputs."""
    rng = np.random.default_rng(TRAIN_SEED[stage])
    a = np.zeros((n_seg, seg_len), np.float32)
    c = np.zeros((n_seg, seg_len), np.float32)
    y = np.zeros((n_seg, seg_len), np.float32)
    for i in range(n_seg):
        if rng.random() < 0.05:
            x = np.zeros(seg_len)          # fully silent segment
        elif stage in TOP_HEAVY:
            level = rng.uniform(-50.0, 0.0) if rng.random() < 0.5 else rng.uniform(-20.0, 0.0)
            x, _, _ = S.make_signal(rng, seg_len, rms_db=level)
        else:
            x, _, _ = S.make_signal(rng, seg_len)
        cc = S.make_condition(rng, seg_len, skew=0.5 if stage in TOP_HEAVY else 1.0)
        if stage == "tube_c05":
            cc[:] = 0.5
        # quantise to float32 first: the networks see float32 inputs
        x = x.astype(np.float32).astype(np.float64)
        cc = cc.astype(np.float32).astype(np.float64)
        a[i], c[i] = x, cc
        y[i] = R.process(_ref_stage(stage), x, cc)
    return dict(a=a, c=c, y=y)


def load_pool(stage, quick):
    n_seg, seg_len = (48, 16384) if quick else (320, 32768)
    os.makedirs(WORK, exist_ok=True)
    path = os.path.join(WORK, f"pool_{stage}_{n_seg}x{seg_len}.npz")
    if not os.path.exists(path):
        pool = make_pool(stage, n_seg, seg_len)
        tmp = path + f".{os.getpid()}.tmp.npz"
        np.savez(tmp, **pool)
        os.replace(tmp, path)
    with np.load(path) as z:
        return {k: z[k] for k in ("a", "c", "y")}


def make_validation(stage, controls, levels, length, kinds=S.KINDS, seed_offset=0):
    """Held-out sequences on a grid; each item is a dict with its setting."""
    rng = np.random.default_rng(VALID_SEED[stage] + seed_offset)
    items = []
    for ci in controls:
        for lv in levels:
            for kind in kinds:
                x, _, _ = S.make_signal(rng, length, kind=kind, rms_db=lv, silence=False)
                x = x.astype(np.float32).astype(np.float64)
                cval = 0.5 if stage == "tube_c05" else ci
                cc = np.full(length, np.float32(cval), np.float64)
                y = R.process(_ref_stage(stage), x, cc)
                items.append(dict(control=cval, level=lv, kind=kind,
                                  a=x.astype(np.float32), c=cc.astype(np.float32),
                                  y=y.astype(np.float32)))
    return items


def load_validation(stage, which, quick):
    os.makedirs(WORK, exist_ok=True)
    if which == "check":
        controls, levels, length, kinds = CHECK_CONTROLS, CHECK_LEVELS, (4096 if quick else 8192), ("multisine", "pink", "burst")
    else:
        controls, levels, length, kinds = REPORT_CONTROLS, REPORT_LEVELS, (8192 if quick else 16384), S.KINDS
    if stage == "tube_c05":
        controls = (0.5,)
    path = os.path.join(WORK, f"valid_{stage}_{which}_{length}.npz")
    if not os.path.exists(path):
        items = make_validation(stage, controls, levels, length, kinds,
                                seed_offset=0 if which == "check" else 50)
        tmp = path + f".{os.getpid()}.tmp.npz"
        np.savez(tmp, a=np.stack([i["a"] for i in items]), c=np.stack([i["c"] for i in items]),
                 y=np.stack([i["y"] for i in items]),
                 control=np.array([i["control"] for i in items]),
                 level=np.array([i["level"] for i in items]),
                 kind=np.array([i["kind"] for i in items]))
        os.replace(tmp, path)
    with np.load(path) as z:
        return {k: z[k] for k in ("a", "c", "y", "control", "level", "kind")}
