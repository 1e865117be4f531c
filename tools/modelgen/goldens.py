"""Golden input/output sequences for the C++ equivalence tests.

Every output is computed by torch in float32 from the weights as they stand in
the committed document (the JSON is loaded back into the module), from zero
state / zero history, with the state carried through the whole sequence. The
output is the raw network output in the normalised domain, before any norm
factor scaling or residual add: LSTM linear(h_t), FiLM linear(skip sum).
"""
import os

import numpy as np
import torch

import nets as N

FS = 96000
LSTM_LEN = 2000
FILM_LEN = 2048
FILM_BLOCK = 64     # the FiLM control holds its value over aligned 64-sample blocks

GOLDEN_DOCS = (
    ("lstm", "default_model", "lstm_h32_in1.json"),
    ("lstm", "model_tube_R_lstm_sd", "lstm_h32.json"),
    ("lstm", "model_tube_R_lstm_sd_64", "lstm_h64.json"),
    ("lstm", "model_tube_R_lstm_sd_96", "lstm_h96.json"),
    ("film", "film_tube_R_10L8ch", "film_8x10.json"),
    ("film", "film_tube_R", "film_16x10.json"),
    ("film", "film_tube_R_plus", "film_24x20.json"),
)


def excitation(n):
    """Chirp 40 Hz -> 12 kHz, level ramp 0.02 -> 1.5 (normalised units), control ramp 0 -> 1."""
    t = np.arange(n) / FS
    f0, f1 = 40.0, 12000.0
    k = np.log(f1 / f0) / (n / FS)
    phase = 2 * np.pi * f0 * (np.exp(k * t) - 1.0) / k
    level = 0.02 * (1.5 / 0.02) ** (np.arange(n) / (n - 1))
    x = (level * np.sin(phase)).astype(np.float32)
    c = np.linspace(0.0, 1.0, n).astype(np.float32)
    return x, c


def _ser(a):
    return np.asarray(a, dtype=np.float32)


@torch.no_grad()
def lstm_golden(net, x, c):
    inp = torch.from_numpy(x)[None, :, None] if net.inputs == 1 else \
        torch.stack([torch.from_numpy(x), torch.from_numpy(c)], -1)[None]
    o, _ = net(inp)
    return o[0].numpy()


@torch.no_grad()
def film_golden(net, x, c):
    inp = torch.stack([torch.from_numpy(x), torch.from_numpy(c)], -1)[None]
    return net(inp)[0].numpy()


def write_goldens(models_dir, golden_dir):
    torch.set_num_threads(1)
    os.makedirs(golden_dir, exist_ok=True)
    for family, doc_name, file_name in GOLDEN_DOCS:
        path = os.path.join(models_dir, doc_name + ".json")
        resource = doc_name + "_json"
        if family == "lstm":
            net, _ = N.load_lstm_document(path)
            x, c = excitation(LSTM_LEN)
            out = {"document": resource, "hidden_size": net.hidden, "input_size": net.inputs,
                   "input": _ser(x)}
            out["condition"] = _ser(c) if net.inputs == 2 else _ser([])
            out["output"] = lstm_golden(net, x, c)
        else:
            net, _ = N.load_film_document(path)
            x, c = excitation(FILM_LEN)
            c = np.repeat(c[::FILM_BLOCK], FILM_BLOCK)[:FILM_LEN].astype(np.float32)
            out = {"document": resource, "channels": net.channels, "layers": net.layers,
                   "condition_block": FILM_BLOCK, "input": _ser(x), "condition": _ser(c),
                   "output": film_golden(net, x, c)}
        N.write_document(os.path.join(golden_dir, file_name), out)
    # small default-initialised LSTMs with their weights inside the file: they test
    # the step arithmetic without the trained networks' larger weights
    for h in (32, 64, 96):
        torch.manual_seed(7000 + h)
        net = N.LstmNet(h, 2)
        with torch.no_grad():
            for p in net.parameters():
                p.mul_(0.5)
        x, c = excitation(LSTM_LEN // 4)
        weights = {k: N.to_f32_array(v) for k, v in net.state_dict().items()}
        out = {"document": None, "hidden_size": h, "input_size": 2, "weights": weights,
               "input": _ser(x), "condition": _ser(c), "output": lstm_golden(net, x, c)}
        N.write_document(os.path.join(golden_dir, f"lstm_h{h}_init.json"), out)
