"""Synthetic reference model of the line amplifier's tube and transformer stages.

This is what the networks and curve tables are fitted to. It is an invented
model (see README.md), not a measurement of hardware.

Domain: a = x / r, the stage input divided by the reference gain, so that the
curve tables cover |a| <= 1; c in [0, 1] is the drive (tube) or tolerance
(transformer) control, mapped to gain_db = gmin + (gmax - gmin) * c exactly as
the curve tables' gain_norm.
"""
import ctypes
import hashlib
import math
import os
import subprocess

import numpy as np
from scipy import signal as sps

HERE = os.path.dirname(os.path.abspath(__file__))
FS = 96000          # model rate (2x oversampling at 48 kHz)
OVERSAMPLE = 4      # the reference runs at 4x the model rate, then decimates

# -18 dBFS, the level at which the processor measures a curve's small-signal gain
NORM_LEVEL = 0.12589

STAGES = {
    "tube": dict(kind="tube", gmin=-22.0, gmax=22.0,
                 # kIn, kp, kn, b0, b1, kappa, attack s, release s
                 params=[0.3, 1.0, 0.55, 0.2, 0.15, 0.12, 0.0005, 0.040]),
    "A": dict(kind="transformer", gmin=-24.0, gmax=24.0,
              # kIn, fL, beta, play width, Ls, p
              params=[0.25, 4.0, 1.5, 0.02, 1.3, 2.5]),
    "B": dict(kind="transformer", gmin=-24.0, gmax=24.0,
              params=[0.25, 4.0, 3.0, 0.06, 0.9, 2.0]),
}

_lib = None


def _kernel():
    """Compile refkernel.c once (cached by its hash) and load it."""
    global _lib
    if _lib is not None:
        return _lib
    src = os.path.join(HERE, "refkernel.c")
    with open(src, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()[:16]
    work = os.path.join(HERE, "work")
    os.makedirs(work, exist_ok=True)
    so = os.path.join(work, f"refkernel_{digest}.so")
    if not os.path.exists(so):
        tmp = so + f".{os.getpid()}.tmp"
        subprocess.check_call(["cc", "-O2", "-shared", "-fPIC", "-o", tmp, src, "-lm"])
        os.replace(tmp, so)
    lib = ctypes.CDLL(so)
    dp = ctypes.POINTER(ctypes.c_double)
    for name in ("tube_process", "transformer_process"):
        fn = getattr(lib, name)
        fn.argtypes = [dp, dp, dp, ctypes.c_long, ctypes.c_double, dp]
        fn.restype = None
    _lib = lib
    return lib


def _ptr(arr):
    return arr.ctypes.data_as(ctypes.POINTER(ctypes.c_double))


def gain_db(stage, c):
    s = STAGES[stage]
    return s["gmin"] + (s["gmax"] - s["gmin"]) * np.asarray(c, dtype=np.float64)


# ---------------------------------------------------------------- static curves
def _tube_T(z, kp, kn):
    return np.where(z >= 0, np.tanh(kp * z) / kp, np.tanh(kn * z) / kn)


def static_raw(stage, a, c):
    """Memoryless part of a stage before make-up gain: envelope 0, flux 0."""
    s = STAGES[stage]
    a = np.asarray(a, dtype=np.float64)
    g = 10.0 ** (gain_db(stage, c) / 20.0)
    p = s["params"]
    if s["kind"] == "tube":
        kIn, kp, kn, b0, b1 = p[:5]
        b = b0 + b1 * np.asarray(c, dtype=np.float64)
        v = kIn * g * a
        return _tube_T(v + b, kp, kn) - _tube_T(b, kp, kn)
    kIn, ls, pw = p[0], p[4], p[5]
    y = kIn * g * a
    return y / (1.0 + np.abs(y / ls) ** pw) ** (1.0 / pw)


def makeup(stage, c):
    """Make-up gain M(c): the -18 dBFS small-signal gain of every static curve is 1."""
    c = np.asarray(c, dtype=np.float64)
    up = np.abs(static_raw(stage, NORM_LEVEL, c))
    dn = np.abs(static_raw(stage, -NORM_LEVEL, c))
    return 1.0 / ((up + dn) * 0.5 / NORM_LEVEL)


def static_curve(stage, a, c):
    return makeup(stage, c) * static_raw(stage, a, c)


# ---------------------------------------------------------------- dynamic model
def _run_kernel(stage, a_os, c_os):
    s = STAGES[stage]
    lib = _kernel()
    a_os = np.ascontiguousarray(a_os, dtype=np.float64)
    c_os = np.ascontiguousarray(c_os, dtype=np.float64)
    out = np.empty_like(a_os)
    fs = float(FS * OVERSAMPLE)
    if s["kind"] == "tube":
        params = np.array(s["params"] + [s["gmin"], s["gmax"]], dtype=np.float64)
        lib.tube_process(_ptr(a_os), _ptr(c_os), _ptr(out), len(a_os), fs, _ptr(params))
    else:
        params = np.array(s["params"] + [s["gmin"], s["gmax"]], dtype=np.float64)
        lib.transformer_process(_ptr(a_os), _ptr(c_os), _ptr(out), len(a_os), fs, _ptr(params))
    return out


def process(stage, a, c):
    """Reference output at the model rate for input a and control c (both at FS).

    The input is band-limited-interpolated to 4x, the stage runs there, and the
    result is decimated with a linear-phase anti-alias filter, so the output is
    free of aliases as from an analogue stage. The control holds its value over
    each model-rate sample (zero-order hold), as the processor holds it per block.
    """
    a = np.asarray(a, dtype=np.float64)
    c = np.asarray(c, dtype=np.float64)
    a_os = sps.resample_poly(a, OVERSAMPLE, 1)
    c_os = np.repeat(c, OVERSAMPLE)
    y_os = _run_kernel(stage, a_os, c_os) * makeup(stage, c_os)
    y = sps.resample_poly(y_os, 1, OVERSAMPLE)
    return y[: len(a)]
