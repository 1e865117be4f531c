#!/usr/bin/python3
"""Checks every embedded document (and the fonts) without torch.

Shapes per hidden size / channels / layers, finite numbers, the fixed metadata
constants (compared as float32), gain grids with gain_norm rising from 0 to 1,
curve_f1 rebuilt from the curve by the trapezoidal rule, f(0) = 0.
The golden files are recomputed with an independent numpy LSTM / FiLM step.
Usage: validate.py [resources dir]   (exit status 1 on any failure)
"""
import json
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import catalog as K  # noqa: E402

f32 = np.float32


class Checker:
    def __init__(self):
        self.errors = []

    def check(self, ok, what):
        if not ok:
            self.errors.append(what)
        return ok


def shape_of(v):
    if isinstance(v, list):
        if not v:
            return (0,)
        inner = [shape_of(e) for e in v]
        if any(s != inner[0] for s in inner):
            return None  # ragged
        return (len(v),) + inner[0]
    return ()


def all_finite(v):
    if isinstance(v, list):
        return all(all_finite(e) for e in v)
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)


def same_f32(a, b):
    return isinstance(a, (int, float)) and not isinstance(a, bool) and f32(a) == f32(b)


def check_lstm(ck, name, doc, hidden, inputs, stage):
    shapes = {
        "lstm.weight_ih_l0": (4 * hidden, inputs),
        "lstm.weight_hh_l0": (4 * hidden, hidden),
        "lstm.bias_ih_l0": (4 * hidden,),
        "lstm.bias_hh_l0": (4 * hidden,),
        "linear.weight": (1, hidden),
        "linear.bias": (1,),
    }
    for k, s in shapes.items():
        if ck.check(k in doc, f"{name}: missing {k}"):
            ck.check(shape_of(doc[k]) == s, f"{name}: {k} shape {shape_of(doc[k])} != {s}")
            ck.check(all_finite(doc[k]), f"{name}: {k} not finite")
    meta = doc.get("__metadata__")
    if not ck.check(isinstance(meta, dict), f"{name}: no __metadata__ object"):
        return
    if stage is None:
        ck.check(set(meta) == {"input_size", "hidden_size", "num_layers", "architecture"},
                 f"{name}: metadata keys {sorted(meta)}")
        ck.check(meta.get("input_size") == 1 and meta.get("hidden_size") == hidden
                 and meta.get("num_layers") == 1 and meta.get("architecture") == "LSTM",
                 f"{name}: metadata values")
        return
    ck.check(same_f32(meta.get("norm_factor"), K.NORM_FACTOR[stage]), f"{name}: norm_factor")
    ck.check(meta.get("residual") is True, f"{name}: residual must be the JSON bool true")
    gmin, gmax = K.GAIN_RANGE[stage]
    ck.check(same_f32(meta.get("gain_min_db"), gmin) and same_f32(meta.get("gain_max_db"), gmax),
             f"{name}: gain range")
    ck.check(meta.get("hidden_size") == hidden and meta.get("input_size") == 2
             and meta.get("num_layers") == 1 and meta.get("architecture") == "LSTM",
             f"{name}: descriptive metadata")
    bl = meta.get("best_loss")
    ck.check(isinstance(bl, float) and math.isfinite(bl) and bl >= 0, f"{name}: best_loss")
    ck.check(isinstance(meta.get("training_info"), dict)
             and "synthetic" in meta["training_info"].get("source", ""), f"{name}: training_info")


def check_film(ck, name, doc, channels, layers, stage):
    C, L = channels, layers
    shapes = {}
    for l in range(L):
        shapes[f"conv{l}.weight"] = (C, 2 if l == 0 else C, 3)
        shapes[f"conv{l}.bias"] = (C,)
    shapes.update({"res_proj.weight": (C, 2, 1), "res_proj.bias": (C,),
                   "film.weight": (2 * L * C, 1), "film.bias": (2 * L * C,),
                   "linear.weight": (1, C), "linear.bias": (1,)})
    for k, s in shapes.items():
        if ck.check(k in doc, f"{name}: missing {k}"):
            ck.check(shape_of(doc[k]) == s, f"{name}: {k} shape {shape_of(doc[k])} != {s}")
            ck.check(all_finite(doc[k]), f"{name}: {k} not finite")
    ck.check(f"conv{L}.weight" not in doc, f"{name}: more layers than {L}")
    meta = doc.get("__metadata__")
    if not ck.check(isinstance(meta, dict), f"{name}: no __metadata__ object"):
        return
    nl = meta.get("num_layers")
    ck.check(isinstance(nl, int) and not isinstance(nl, bool) and nl == L, f"{name}: num_layers")
    ck.check(same_f32(meta.get("norm_factor"), K.NORM_FACTOR[stage]), f"{name}: norm_factor")
    gmin, gmax = K.GAIN_RANGE[stage]
    ck.check(same_f32(meta.get("gain_min_db"), gmin) and same_f32(meta.get("gain_max_db"), gmax),
             f"{name}: gain range")
    ck.check(meta.get("dilations") == [2 ** (l % 10) for l in range(L)], f"{name}: dilations")
    ck.check(meta.get("conv_channels") == C and meta.get("kernel_size") == 3
             and meta.get("architecture") == "FiLMHybrid", f"{name}: descriptive metadata")
    bl = meta.get("best_loss")
    ck.check(isinstance(bl, float) and math.isfinite(bl) and bl >= 0, f"{name}: best_loss")


def interpolate_at(curve, x):
    n = len(curve)
    p = min(max((x + 1.0) * 0.5 * (n - 1), 0.0), n - 1.0)
    i0 = int(p)
    i1 = min(n - 1, i0 + 1)
    f = p - i0
    return (1 - f) * curve[i0] + f * curve[i1]


def check_curves(ck, name, doc, stage):
    n = doc.get("table_size")
    ck.check(n == K.TABLE_SIZE and isinstance(n, int), f"{name}: table_size")
    curves = doc.get("curves")
    if not ck.check(isinstance(curves, list), f"{name}: no curves"):
        return
    gmin, gmax = K.GAIN_RANGE[stage]
    grid = K.GAIN_GRID[stage]
    ck.check(len(curves) == len(grid), f"{name}: {len(curves)} curves, expected {len(grid)}")
    norms = []
    for i, cv in enumerate(curves):
        where = f"{name}: curve {i}"
        g = cv.get("gain_norm")
        norms.append(g)
        if i < len(grid):
            ck.check(same_f32(cv.get("gain_db"), grid[i]), f"{where}: gain_db")
            ck.check(same_f32(g, (grid[i] - gmin) / (gmax - gmin)), f"{where}: gain_norm")
        c, f1 = cv.get("curve"), cv.get("curve_f1")
        if not ck.check(shape_of(c) == (K.TABLE_SIZE,) and all_finite(c), f"{where}: curve"):
            continue
        if not ck.check(shape_of(f1) == (K.TABLE_SIZE,) and all_finite(f1), f"{where}: curve_f1"):
            continue
        c32 = np.array(c, dtype=np.float32).astype(np.float64)
        rebuilt = np.concatenate([[0.0], np.cumsum(0.5 * (c32[:-1] + c32[1:]) / (len(c32) - 1))])
        ck.check(f1[0] == 0.0, f"{where}: curve_f1[0] != 0")
        ck.check(np.max(np.abs(rebuilt - np.array(f1, dtype=np.float32))) <= 1e-6,
                 f"{where}: curve_f1 inconsistent with curve")
        ck.check(abs(interpolate_at(np.array(c, dtype=np.float32), 0.0)) <= 1e-5, f"{where}: f(0) != 0")
    ck.check(norms and norms[0] == 0 and norms[-1] == 1, f"{name}: gain_norm must run from 0 to 1")
    ck.check(all(b > a for a, b in zip(norms, norms[1:])), f"{name}: gain_norm not ascending")
    ck.check(same_f32(doc.get("norm_factor"), K.NORM_FACTOR[stage]), f"{name}: norm_factor")


def check_expansion(ck, name, doc):
    ck.check(same_f32(doc.get("norm_factor_R"), K.NORM_FACTOR_R), f"{name}: norm_factor_R")
    d = doc.get("diff_curve")
    ck.check(shape_of(d) == (K.TABLE_SIZE,) and all_finite(d), f"{name}: diff_curve")
    ck.check(doc.get("table_size") == K.TABLE_SIZE, f"{name}: table_size")


def check_filters(ck, name, doc):
    for key, (fc, q, _) in K.FILTERS.items():
        e = doc.get(key)
        if ck.check(isinstance(e, dict), f"{name}: {key} missing"):
            ck.check(e.get("fc") == fc and e.get("Q") == q, f"{name}: {key} values {e}")


def document_kind(base):
    for stage, sf in K.STAGE_FILE.items():
        for h, suf in K.LSTM_SUFFIX.items():
            if base == f"model_{sf}_lstm_sd{suf}":
                return ("lstm", h, 2, stage)
        for suf, (ch, layers) in K.FILM_SIZES.items():
            if base == f"film_{sf}{suf}":
                return ("film", ch, layers, stage)
        if base == f"static_curves_{sf}":
            return ("curves", stage)
    return {"default_model": ("lstm", 32, 1, None), "expansion_diff_hardware": ("expansion",),
            "filter_coefficients": ("filters",), "clipper_params": ("object",)}[base]


def lstm_reference(doc, x, cond):
    """Plain numpy LSTM step in the document's gate order (input, forget, cell, output)."""
    sig = lambda v: 1.0 / (1.0 + np.exp(-v))
    wih = np.array(doc["lstm.weight_ih_l0"], np.float64)
    whh = np.array(doc["lstm.weight_hh_l0"], np.float64)
    b = np.array(doc["lstm.bias_ih_l0"], np.float64) + np.array(doc["lstm.bias_hh_l0"], np.float64)
    lw, lb = np.array(doc["linear.weight"][0], np.float64), doc["linear.bias"][0]
    H = whh.shape[1]
    h, c, out = np.zeros(H), np.zeros(H), []
    for n in range(len(x)):
        z = wih @ (np.array([x[n]]) if cond is None else np.array([x[n], cond[n]])) + whh @ h + b
        i, f, g, o = sig(z[:H]), sig(z[H:2 * H]), np.tanh(z[2 * H:3 * H]), sig(z[3 * H:])
        c = f * c + i * g
        h = o * np.tanh(c)
        out.append(lw @ h + lb)
    return np.array(out)


def film_reference(doc, x, cond, C, L):
    """Plain numpy FiLM stack: kernel tap 2 is the current row, skip sum before the residual."""
    N = len(x)
    fw, fb = np.array(doc["film.weight"])[:, 0], np.array(doc["film.bias"])
    inp = np.stack([x, cond], 1)
    h, skip = inp, np.zeros((N, C))
    for l in range(L):
        d = 2 ** (l % 10)
        w, bias = np.array(doc[f"conv{l}.weight"]), np.array(doc[f"conv{l}.bias"])
        pad = np.vstack([np.zeros((2 * d, h.shape[1])), h])
        conv = np.zeros((N, C)) + bias
        for k in range(3):
            conv += pad[k * d:k * d + N] @ w[:, :, k].T
        p = cond[:, None] * fw[None, :] + fb[None, :]
        a = np.tanh(conv * p[:, 2 * C * l:2 * C * l + C] + p[:, 2 * C * l + C:2 * C * (l + 1)])
        skip += a
        if l == 0:
            h = a + inp @ np.array(doc["res_proj.weight"])[:, :, 0].T + np.array(doc["res_proj.bias"])
        else:
            h = h + a
    return skip @ np.array(doc["linear.weight"][0]) + doc["linear.bias"][0]


def check_goldens(ck, golden_dir, models_dir):
    """Each golden output is what an independent implementation of the step gives for the
    weights in the document it names: catches a golden made from other weights, a gate
    order or a kernel tap order that the documents do not follow."""
    if not os.path.isdir(golden_dir):
        ck.check(False, "no golden files")
        return
    for name in sorted(os.listdir(golden_dir)):
        with open(os.path.join(golden_dir, name)) as f:
            g = json.load(f)
        if g.get("weights"):
            doc = g["weights"]
        else:
            with open(os.path.join(models_dir, g["document"][:-len("_json")] + ".json")) as f:
                doc = json.load(f)
        x = np.array(g["input"], np.float64)
        cond = np.array(g["condition"], np.float64) if g["condition"] else None
        if "hidden_size" in g:
            ref = lstm_reference(doc, x, cond)
        else:
            ref = film_reference(doc, x, cond, g["channels"], g["layers"])
        err = np.max(np.abs(ref - np.array(g["output"])))
        ck.check(len(x) >= 300 and err <= 1e-5, f"golden {name}: deviates by {err:.2e}")
    for name in K.GOLDEN_FILES:
        ck.check(os.path.exists(os.path.join(golden_dir, name)), f"golden {name} missing")


def validate(res_dir, golden_dir=None):
    ck = Checker()
    models = os.path.join(res_dir, "models")
    for base in K.ALL_JSON:
        path = os.path.join(models, base + ".json")
        if not ck.check(os.path.exists(path), f"{base}.json missing"):
            continue
        with open(path, "rb") as f:
            raw = f.read()
        try:
            doc = json.loads(raw.decode("utf-8"))
        except ValueError as e:
            ck.check(False, f"{base}: does not parse ({e})")
            continue
        if not ck.check(isinstance(doc, dict), f"{base}: top level is not an object"):
            continue
        kind = document_kind(base)
        if kind[0] == "lstm":
            check_lstm(ck, base, doc, kind[1], kind[2], kind[3])
        elif kind[0] == "film":
            check_film(ck, base, doc, kind[1], kind[2], kind[3])
        elif kind[0] == "curves":
            check_curves(ck, base, doc, kind[1])
        elif kind[0] == "expansion":
            check_expansion(ck, base, doc)
        elif kind[0] == "filters":
            check_filters(ck, base, doc)
    extra = sorted(set(f[:-5] for f in os.listdir(models) if f.endswith(".json")) - set(K.ALL_JSON))
    ck.check(not extra, f"unexpected documents {extra}")
    fonts = os.path.join(res_dir, "fonts")
    for font in K.FONTS:
        path = os.path.join(fonts, font)
        if ck.check(os.path.exists(path), f"{font} missing"):
            with open(path, "rb") as f:
                ck.check(f.read(4) == b"\x00\x01\x00\x00", f"{font}: not a TrueType file")
    if golden_dir:
        check_goldens(ck, golden_dir, models)
    return ck.errors


def main():
    root = os.path.join(HERE, "..", "..")
    res = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources")
    errors = validate(res, os.path.join(root, "tests", "data", "golden"))
    for e in errors:
        print("FAIL", e)
    print(f"{len(K.ALL_JSON)} documents and {len(K.FONTS)} fonts checked: "
          f"{'OK' if not errors else str(len(errors)) + ' problems'}")
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
