"""The two network families and their JSON documents.

The torch modules are laid out so that their state_dict keys are the document
keys ("lstm.weight_ih_l0", "conv0.weight", "res_proj.bias", ...), and the JSON
is written from / read back into exactly those tensors. torch's LSTM stores its
gate blocks in the order input, forget, cell candidate, output, which is the
order the C++ loader maps from.
"""
import json
import math

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

import catalog as K

# ------------------------------------------------------------------ stage inputs


def norm_factor(job):
    """Divisor from the table domain to the network's normalised domain: the stage's norm factor
    for residual networks, 1 otherwise."""
    return 1.0 if not job["residual"] else K.NORM_FACTOR[job["stage"]]


def net_inputs(job, a, c):
    """Model input in the processor's normalised domain: u = a / nf (and c), both [batch, time]."""
    u = a / norm_factor(job)
    if job["family"] == "lstm" and job["inputs"] == 1:
        return u.unsqueeze(-1)
    return torch.stack([u, c], dim=-1)

# ------------------------------------------------------------------ networks


class LstmNet(nn.Module):
    def __init__(self, hidden, inputs=2):
        super().__init__()
        self.hidden = hidden
        self.inputs = inputs
        self.lstm = nn.LSTM(inputs, hidden, batch_first=True)
        self.linear = nn.Linear(hidden, 1)

    def forward(self, x, state=None):
        """x: [batch, time, inputs] -> (o [batch, time], state)."""
        h, state = self.lstm(x, state)
        return self.linear(h).squeeze(-1), state


def film_dilations(layers):
    return [2 ** (l % 10) for l in range(layers)]


class FilmNet(nn.Module):
    """Causal dilated convolution stack, FiLM-modulated by the control value.

    Layer l: a_l = tanh(gamma_l * conv_l(h_l) + beta_l); the skip sum collects
    every a_l before its residual add; h_1 = a_0 + res_proj(x), h_{l+1} = h_l + a_l;
    the output is linear(skip sum). The layers are attributes conv0, conv1, ...
    (not a ModuleList) so their keys read "conv3.weight".
    """

    def __init__(self, channels, layers):
        super().__init__()
        self.channels = channels
        self.layers = layers
        self.dilations = film_dilations(layers)
        for l, d in enumerate(self.dilations):
            setattr(self, f"conv{l}", nn.Conv1d(2 if l == 0 else channels, channels, 3, dilation=d))
        self.res_proj = nn.Conv1d(2, channels, 1)
        self.film = nn.Linear(1, 2 * layers * channels)
        self.linear = nn.Linear(channels, 1)
        with torch.no_grad():
            # start as an unmodulated network (gamma 1, beta 0) whose output is 0
            self.film.weight.mul_(0.1)
            fb = self.film.bias.view(layers, 2, channels)
            fb[:, 0, :] = 1.0
            fb[:, 1, :] = 0.0
            self.linear.weight.zero_()
            self.linear.bias.zero_()

    @property
    def receptive_field(self):
        return 2 * sum(self.dilations) + 1

    def forward(self, x):
        """x: [batch, time, 2] (sample, control) -> o [batch, time]."""
        return self.linear(self.skip_sum(x)).squeeze(-1)

    def skip_sum(self, x):
        """x: [batch, time, 2] -> the sum of every layer's activation [batch, time, C], the
        features the output layer weighs."""
        C = self.channels
        inp = x.transpose(1, 2)                     # [B, 2, T]
        c = inp[:, 1:2, :]                          # [B, 1, T]
        w = self.film.weight[:, 0]
        b = self.film.bias
        h = inp
        skip = None
        for l, d in enumerate(self.dilations):
            g0, b0 = 2 * C * l, 2 * C * l + C
            gamma = c * w[g0:g0 + C, None] + b[g0:g0 + C, None]       # [B, C, T]
            beta = c * w[b0:b0 + C, None] + b[b0:b0 + C, None]
            conv = getattr(self, f"conv{l}")(F.pad(h, (2 * d, 0)))
            a = torch.tanh(conv * gamma + beta)
            skip = a if skip is None else skip + a
            h = a + self.res_proj(inp) if l == 0 else h + a
        return skip.transpose(1, 2)


def lstm_macs(hidden):
    return 4 * hidden * hidden + 9 * hidden


def film_macs(channels, layers):
    return 8 * channels + (layers - 1) * 3 * channels * channels + channels


# ------------------------------------------------------------------ documents


def _fmt(v):
    """Nine significant digits: every float32 value survives the round trip."""
    v = float(v)
    if not math.isfinite(v):
        raise ValueError("non-finite value in a document")
    s = "%.9g" % v
    return s


def _emit(obj, indent=0):
    """Compact JSON with number arrays on one line, nested objects indented."""
    pad = " " * indent
    if isinstance(obj, dict):
        items = [f'{pad}  {json.dumps(k)}: {_emit(v, indent + 2).lstrip()}' for k, v in obj.items()]
        return pad + "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(obj, Exact):
        return pad + obj.text
    if isinstance(obj, np.ndarray):
        return pad + _emit_array(obj)
    if isinstance(obj, list) and obj and isinstance(obj[0], dict):
        items = [_emit(v, indent + 2) for v in obj]
        return pad + "[\n" + ",\n".join(items) + "\n" + pad + "]"
    if isinstance(obj, float):
        return pad + json.dumps(obj)
    return pad + json.dumps(obj)


def _emit_array(a):
    if a.ndim == 1:
        return "[" + ",".join(_fmt(v) for v in a) + "]"
    return "[" + ",".join(_emit_array(r) for r in a) + "]"


class Exact:
    """A number written with its given decimal text (constants copied verbatim)."""

    def __init__(self, value):
        self.value = float(value)
        self.text = repr(float(value))


def to_f32_array(t):
    a = t.detach().cpu().numpy().astype(np.float32)
    if not np.all(np.isfinite(a)):
        raise ValueError("non-finite weight")
    return a


def write_document(path, doc):
    text = _emit(doc) + "\n"
    json.loads(text)  # must parse
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    import os
    os.replace(path + ".tmp", path)


def lstm_document(net, metadata, metadata_key="__metadata__", top_level=None):
    sd = net.state_dict()
    doc = {}
    for k in ("lstm.weight_ih_l0", "lstm.weight_hh_l0", "lstm.bias_ih_l0",
              "lstm.bias_hh_l0", "linear.weight", "linear.bias"):
        doc[k] = to_f32_array(sd[k])
    doc[metadata_key] = metadata
    if top_level:
        doc.update(top_level)
    return doc


def film_document(net, metadata):
    sd = net.state_dict()
    doc = {}
    for l in range(net.layers):
        doc[f"conv{l}.weight"] = to_f32_array(sd[f"conv{l}.weight"])
        doc[f"conv{l}.bias"] = to_f32_array(sd[f"conv{l}.bias"])
    for k in ("res_proj.weight", "res_proj.bias", "film.weight", "film.bias",
              "linear.weight", "linear.bias"):
        doc[k] = to_f32_array(sd[k])
    doc["__metadata__"] = metadata
    return doc


def load_lstm_document(path):
    with open(path) as f:
        doc = json.load(f)
    wih = np.array(doc["lstm.weight_ih_l0"], dtype=np.float32)
    hidden = wih.shape[0] // 4
    net = LstmNet(hidden, wih.shape[1])
    sd = {k: torch.tensor(np.array(doc[k], dtype=np.float32))
          for k in ("lstm.weight_ih_l0", "lstm.weight_hh_l0", "lstm.bias_ih_l0",
                    "lstm.bias_hh_l0", "linear.weight", "linear.bias")}
    net.load_state_dict(sd)
    return net, doc


def load_film_document(path):
    with open(path) as f:
        doc = json.load(f)
    layers = int(doc["__metadata__"]["num_layers"])
    channels = len(doc["conv0.bias"])
    net = FilmNet(channels, layers)
    sd = {k: torch.tensor(np.array(v, dtype=np.float32)) for k, v in doc.items()
          if k != "__metadata__"}
    net.load_state_dict(sd)
    return net, doc
