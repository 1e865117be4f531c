"""Every embedded document: file name, kind, stage, size and fixed metadata."""

GENERATOR_VERSION = "modelgen 1.0"
MASTER_SEED = 404

# norm factors of the stages (float32 values, written with their exact decimal text)
NORM_FACTOR = {
    "tube": 0.7943282127380371,
    "A": 1.0221350193023682,
    "B": 1.3460643291473389,
}
GAIN_RANGE = {"tube": (-22.0, 22.0), "A": (-24.0, 24.0), "B": (-24.0, 24.0)}
GAIN_GRID = {
    "tube": (-22.0, -16.0, -10.0, -4.0, 0.0, 4.0, 10.0, 16.0, 22.0),
    "A": (-24.0, -18.0, -12.0, -6.0, 0.0, 4.0, 10.0, 16.0, 20.0, 24.0),
    "B": (-24.0, -18.0, -12.0, -6.0, 0.0, 4.0, 10.0, 16.0, 20.0, 24.0),
}
TABLE_SIZE = 2048
NORM_FACTOR_R = 0.7251815795898438
FILTERS = {
    "tube_lpf": (37951.57223428862, 1.1986276677578838, "LPF"),
    "xfmr_hpf": (5.0, 1.2549249999999987, "HPF"),
    "tube_hpf": (5.46875, 1.222336718749999, "HPF"),
}
STAGE_FILE = {"tube": "tube_R", "A": "trans_A", "B": "trans_B"}

FILM_SIZES = {"": (16, 10), "_plus": (24, 20), "_10L8ch": (8, 10)}
LSTM_SUFFIX = {32: "", 64: "_64", 96: "_96"}


# optimiser iterations in full mode, the same for every size of a stage's family
ITERS = {"tube": 800, "A": 600, "B": 600}
# the last phase of every network: silent input must give a silent output (train.silence_phase).
# The LSTMs get there by a correction of their output layer alone, without iterations.
SILENCE_ITERS = {"lstm": 0, "film": 400}


def network_jobs():
    """The 19 trained networks. 'iters' are optimiser iterations in full mode."""
    jobs = []
    for stage in ("tube", "A", "B"):
        for h, suffix in LSTM_SUFFIX.items():
            jobs.append(dict(name=f"model_{STAGE_FILE[stage]}_lstm_sd{suffix}", family="lstm",
                             stage=stage, hidden=h, inputs=2, residual=True,
                             iters=ITERS[stage]))
        for suffix, (ch, layers) in FILM_SIZES.items():
            jobs.append(dict(name=f"film_{STAGE_FILE[stage]}{suffix}", family="film", stage=stage,
                             channels=ch, layers=layers, inputs=2, residual=True,
                             iters=ITERS[stage]))
    # second training phase where a ladder step came out too close after the first (LSTM)
    # or a cheap network stayed far from its aim (small transformer FiLMs)
    for j in jobs:
        if j["family"] == "lstm" and j["hidden"] in (64, 96) and j["stage"] in ("tube", "A"):
            j["more"] = {("tube", 64): [200, 400], ("tube", 96): [200, 200]}.get(
                (j["stage"], j["hidden"]), [200])
        if j["family"] == "film" and j["stage"] in ("A", "B") and j["channels"] in (8, 16):
            j["more"] = 600
    jobs.append(dict(name="default_model", family="lstm", stage="tube_c05", hidden=32, inputs=1,
                     residual=False, iters=600))
    for i, j in enumerate(jobs):
        j["seed"] = MASTER_SEED * 1000 + i
        j["silence"] = SILENCE_ITERS[j["family"]]
    return jobs


def full_iterations(job):
    """Optimiser iterations of a full run over every phase, as its training_info records them."""
    more = job.get("more", 0)
    more = list(more) if isinstance(more, (list, tuple)) else [more] if more else []
    return job["iters"] + sum(more) + job.get("silence", 0)


def job_by_name(name):
    for j in network_jobs():
        if j["name"] == name:
            return j
    raise KeyError(name)


def resource_name(file_name):
    out = []
    for ch in file_name:
        if ch == ".":
            out.append("_")
        elif ch.isalnum() or ch == "_":
            out.append(ch)
    return "".join(out)


ALL_JSON = (
    ["default_model"]
    + [f"model_{STAGE_FILE[s]}_lstm_sd{suf}" for suf in ("", "_64", "_96") for s in ("tube", "A", "B")]
    + ["filter_coefficients", "clipper_params"]
    + [f"static_curves_{STAGE_FILE[s]}" for s in ("tube", "A", "B")]
    + ["expansion_diff_hardware"]
    + [f"film_{STAGE_FILE[s]}{suf}" for suf in ("", "_plus", "_10L8ch") for s in ("tube", "A", "B")]
)
FONTS = ("Play-Regular.ttf", "Play-Bold.ttf", "IBMPlexSansJP-Regular.ttf", "IBMPlexSansJP-Bold.ttf")
GOLDEN_FILES = ("lstm_h32_in1.json", "lstm_h32.json", "lstm_h64.json", "lstm_h96.json",
                "film_8x10.json", "film_16x10.json", "film_24x20.json",
                "lstm_h32_init.json", "lstm_h64_init.json", "lstm_h96_init.json")
