"""Documents that need no training: curve tables, expansion reference, filter fits."""
import os

import numpy as np

import catalog as K
import nets as N
import reference as R


def grid(n=K.TABLE_SIZE):
    return -1.0 + 2.0 * np.arange(n) / (n - 1)


def antiderivative(curve32):
    """Integral of the curve over u = (x + 1) / 2 from 0, trapezoidal.

    Accumulated in double from the float32 curve values and rounded once per
    entry, so a reader can rebuild it exactly from the curve it was given.
    """
    c = curve32.astype(np.float64)
    n = len(c)
    f = np.zeros(n)
    f[1:] = np.cumsum(0.5 * (c[:-1] + c[1:]) / (n - 1))
    return f.astype(np.float32)


def static_info():
    return {"source": "synthetic reference model, not hardware",
            "generator": K.GENERATOR_VERSION}


def curve_table(stage):
    gmin, gmax = K.GAIN_RANGE[stage]
    x = grid()
    curves = []
    for g in K.GAIN_GRID[stage]:
        c = (g - gmin) / (gmax - gmin)
        y = R.static_curve(stage, x, c).astype(np.float32)
        curves.append({"gain_db": g, "gain_norm": c, "curve": y, "curve_f1": antiderivative(y)})
    return {
        "table_size": K.TABLE_SIZE,
        "norm_factor": K.NORM_FACTOR[stage],
        "amp_min": -1.0,
        "amp_max": 1.0,
        "gain_min_db": gmin,
        "gain_max_db": gmax,
        "curves": curves,
        "training_info": dict(static_info(), reference="memoryless part of the reference stage "
                              "(envelope and flux at rest), with its make-up gain"),
    }


def expansion():
    u = grid()
    diff = (0.047 * u - 0.014 * u * u).astype(np.float32)
    return {
        "norm_factor_R": K.NORM_FACTOR_R,
        "norm_factor_L": K.NORM_FACTOR_R,
        "table_size": K.TABLE_SIZE,
        "amp_min": -1.0,
        "amp_max": 1.0,
        "diff_curve": diff,
        "training_info": static_info(),
    }


def filters():
    doc = {}
    for key, (fc, q, kind) in K.FILTERS.items():
        doc[key] = {"fc": fc, "Q": q, "type": kind}
    # per-channel and per-voicing entries kept beside the combined fits; nothing reads them
    for key, src in (("tube_lpf_L", "tube_lpf"), ("tube_hpf_L", "tube_hpf"),
                     ("tube_lpf_R", "tube_lpf"), ("tube_hpf_R", "tube_hpf"),
                     ("xfmr_hpf_A", "xfmr_hpf"), ("xfmr_hpf_B", "xfmr_hpf")):
        fc, q, kind = K.FILTERS[src]
        doc[key] = {"fc": fc, "Q": q, "type": kind}
    return doc


def clipper():
    return {
        "description": "analog clipper of the output section; its parameters live in the processor",
        "curve": "soft",
        "ceiling_db_range": [-24.0, 0.0],
        "training_info": static_info(),
    }


def write_static(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for stage in ("tube", "A", "B"):
        N.write_document(os.path.join(out_dir, f"static_curves_{K.STAGE_FILE[stage]}.json"),
                         curve_table(stage))
    N.write_document(os.path.join(out_dir, "expansion_diff_hardware.json"), expansion())
    N.write_document(os.path.join(out_dir, "filter_coefficients.json"), filters())
    N.write_document(os.path.join(out_dir, "clipper_params.json"), clipper())
