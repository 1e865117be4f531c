"""Excitation signals for training and validation, at the model rate (96 kHz).

Mixed material so the networks see steady tones, transients and level changes:
multisines, logarithmic sweeps, enveloped pink noise, decaying tones and tone
bursts, with silent stretches. Levels are drawn in RMS dB re the table domain
(a = x / r), peaks limited to +-1.5.
"""
import numpy as np

from reference import FS

KINDS = ("multisine", "sweep", "pink", "decay", "burst")


def _multisine(rng, n):
    t = np.arange(n) / FS
    k = rng.integers(3, 24)
    f = np.exp(rng.uniform(np.log(20.0), np.log(20000.0), k))
    amp = rng.uniform(0.2, 1.0, k) / np.sqrt(f / 20.0) ** rng.uniform(0.0, 1.0)
    ph = rng.uniform(0, 2 * np.pi, k)
    x = (amp[:, None] * np.sin(2 * np.pi * f[:, None] * t[None, :] + ph[:, None])).sum(0)
    # slow amplitude movement
    env = 1.0 + 0.5 * np.sin(2 * np.pi * rng.uniform(0.2, 4.0) * t + rng.uniform(0, 6.3))
    return x * env


def _sweep(rng, n):
    t = np.arange(n) / FS
    f0 = np.exp(rng.uniform(np.log(20.0), np.log(200.0)))
    f1 = np.exp(rng.uniform(np.log(2000.0), np.log(22000.0)))
    if rng.random() < 0.5:
        f0, f1 = f1, f0
    T = n / FS
    k = np.log(f1 / f0) / T
    phase = 2 * np.pi * f0 * (np.exp(k * t) - 1.0) / k
    ramp = np.linspace(rng.uniform(0.2, 1.0), rng.uniform(0.2, 1.0), n)
    return np.sin(phase) * ramp


def _pink(rng, n):
    w = rng.standard_normal(n)
    spec = np.fft.rfft(w)
    f = np.fft.rfftfreq(n, 1.0 / FS)
    f[0] = f[1]
    spec /= np.sqrt(f / 20.0)
    spec[f < 15.0] = 0.0
    x = np.fft.irfft(spec, n)
    # random piecewise-linear envelope
    pts = rng.integers(3, 12)
    xs = np.sort(rng.uniform(0, n, pts))
    env = np.interp(np.arange(n), np.concatenate([[0], xs, [n]]),
                    rng.uniform(0.05, 1.0, pts + 2))
    return x / (np.std(x) + 1e-12) * env


def _decay(rng, n):
    x = np.zeros(n)
    pos = 0
    while pos < n:
        length = int(rng.uniform(0.05, 0.4) * FS)
        f = np.exp(rng.uniform(np.log(30.0), np.log(2500.0)))
        tau = rng.uniform(0.02, 0.3)
        t = np.arange(min(length, n - pos)) / FS
        harm = sum(rng.uniform(0, 0.6) / h * np.sin(2 * np.pi * h * f * t + rng.uniform(0, 6.3))
                   for h in range(2, 5))
        x[pos:pos + len(t)] += rng.uniform(0.3, 1.0) * np.exp(-t / tau) * (np.sin(2 * np.pi * f * t) + harm)
        pos += len(t)
    return x


def _burst(rng, n):
    t = np.arange(n) / FS
    f = np.exp(rng.uniform(np.log(40.0), np.log(8000.0)))
    x = np.sin(2 * np.pi * f * t)
    period = int(rng.uniform(0.01, 0.15) * FS)
    duty = rng.uniform(0.2, 0.8)
    gate = ((np.arange(n) % period) < duty * period).astype(np.float64)
    levels = rng.uniform(0.1, 1.0, n // period + 1)
    return x * gate * np.repeat(levels, period)[:n]


def make_signal(rng, n, kind=None, rms_db=None, silence=True):
    """One excitation of n samples; returns (signal, kind, rms_db)."""
    kind = kind or KINDS[rng.integers(len(KINDS))]
    x = globals()["_" + kind](rng, n)
    if rms_db is None:
        rms_db = rng.uniform(-50.0, 0.0)
    x = x / (np.sqrt(np.mean(x ** 2)) + 1e-12) * 10.0 ** (rms_db / 20.0)
    peak = np.max(np.abs(x))
    if peak > 1.5:
        x *= 1.5 / peak
    if silence and rng.random() < 0.6:
        # a silent stretch (10 to 30 % of the sequence) with short fades
        length = int(rng.uniform(0.1, 0.3) * n)
        start = int(rng.integers(0, n - length))
        fade = min(256, length // 4)
        w = np.ones(n)
        w[start:start + length] = 0.0
        w[start - fade if start >= fade else 0:start] *= np.linspace(1, 0, min(fade, start))
        end = start + length
        m = min(fade, n - end)
        w[end:end + m] *= np.linspace(0, 1, m)
        x = x * w
    return x, kind, rms_db


def make_condition(rng, n):
    """Control track: constant in ~70 % of sequences, 1-3 steps in the rest."""
    c = np.full(n, rng.uniform(0.0, 1.0))
    if rng.random() < 0.3:
        for _ in range(rng.integers(1, 4)):
            c[int(rng.integers(1, n)):] = rng.uniform(0.0, 1.0)
    return c
