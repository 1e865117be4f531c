#!/usr/bin/python3
"""Checks every embedded document (and the fonts) without torch.

Shapes per hidden size / channels / layers, finite numbers, the fixed metadata
constants (compared as float32), gain grids with gain_norm rising from 0 to 1,
curve_f1 rebuilt from the curve by the trapezoidal rule, f(0) = 0.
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


def validate(res_dir):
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
    return ck.errors


def main():
    res = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "resources")
    errors = validate(res)
    for e in errors:
        print("FAIL", e)
    print(f"{len(K.ALL_JSON)} documents and {len(K.FONTS)} fonts checked: "
          f"{'OK' if not errors else str(len(errors)) + ' problems'}")
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
