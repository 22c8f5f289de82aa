"""Scenarios as Python values: where a scenario comes from, and a dict written as TOML."""

import math
import numbers
import os
import re
from collections.abc import Mapping

import numpy as np

from ._swingref import default_scenario_toml

_BARE_KEY = re.compile(r"[A-Za-z0-9_-]+")


def scenario_source(scenario):
    """(file, text, source name) for the extension.

    None is the default scenario of `swingref run`; an os.PathLike is a file;
    a dict is written as TOML by scenario_toml; a str is a file when it names
    an existing file or holds none of newline, '=' and '[' (so a mistyped
    path is reported as an unreadable file), and TOML text otherwise.
    """
    if scenario is None:
        return None, default_scenario_toml(), "<default scenario>"
    if isinstance(scenario, os.PathLike):
        return os.fsdecode(os.fspath(scenario)), None, ""
    if isinstance(scenario, str):
        if os.path.isfile(scenario) or not any(c in scenario for c in "\n=["):
            return scenario, None, ""
        return None, scenario, "<scenario>"
    if isinstance(scenario, Mapping):
        return None, scenario_toml(scenario), "<scenario dict>"
    raise TypeError(
        "a scenario is a file path, TOML text or a dict, not " + type(scenario).__name__)


def scenario_toml(scenario):
    """The TOML text of a scenario given as a dict.

    Nested dicts are tables ([planner], [executor], [executor.plan]); lists,
    tuples and NumPy arrays are arrays (a signal is a list of [step, value]
    pairs, whose steps are written as integers when they are whole floats, as a
    NumPy array of pairs makes them); ints stay integers and floats are written so that they read back
    as the same double: shortest round-trip digits, -0.0 kept, nan, -nan,
    inf and -inf as TOML writes them (the reader takes -nan as nan). The scenario reader checks the keys and
    types, as it does for a file; values TOML cannot hold raise TypeError.
    """
    lines = []
    _write_table(scenario, [], lines)
    return "\n".join(lines) + "\n"


def _write_table(table, path, lines):
    subtables = []
    for key, value in table.items():
        if not isinstance(key, str):
            raise TypeError(f"{_dotted(path)}: keys are strings, not {type(key).__name__}")
        if isinstance(value, Mapping):
            subtables.append((key, value))
        else:
            lines.append(f"{_key(key)} = {_value(value, _dotted(path + [key]))}")
    for key, value in subtables:
        name = path + [key]
        lines.append("")
        lines.append(f"[{'.'.join(_key(k) for k in name)}]")
        _write_table(value, name, lines)


def _dotted(path):
    return ".".join(path) if path else "scenario"


def _key(key):
    return key if _BARE_KEY.fullmatch(key) else _string(key)


def _value(value, where):
    if isinstance(value, (bool, np.bool_)):
        return "true" if value else "false"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return _float(float(value))
    if isinstance(value, str):
        return _string(value)
    if isinstance(value, np.ndarray):
        value = value.tolist()
    if isinstance(value, (list, tuple)):
        if _is_signal(value):
            value = [[_step(pair[0]), *pair[1:]] for pair in value]
        return "[" + ", ".join(_value(v, f"{where}[{i}]") for i, v in enumerate(value)) + "]"
    raise TypeError(f"{where}: {type(value).__name__} cannot be written as a scenario value")


def _is_signal(value):
    """[[step, value], ...]: a list of pairs, as a signal is written."""
    return len(value) > 0 and all(
        isinstance(p, (list, tuple, np.ndarray)) and len(p) == 2 for p in value)


def _step(x):
    """A pair's step: a whole float (NumPy makes every element of an array of
    pairs a float) as the integer it holds; anything else as it is, for the
    reader to judge."""
    if isinstance(x, numbers.Real) and not isinstance(x, (numbers.Integral, np.bool_)):
        x = float(x)
        if math.isfinite(x) and x.is_integer():
            return int(x)
    return x


def _float(x):
    if math.isnan(x):
        return "-nan" if math.copysign(1.0, x) < 0 else "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return repr(x)  # shortest round trip; always has a '.' or an exponent


def _string(text):
    out = ['"']
    for c in text:
        if c in '"\\':
            out.append("\\" + c)
        elif c in "\b\t\n\f\r":
            out.append({"\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r"}[c])
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out.append(f"\\u{ord(c):04X}")
        else:
            out.append(c)
    out.append('"')
    return "".join(out)
