"""One set of input rules and one limits rule, whatever the face: the scenario
reader (`swingref check`, and Python reading a scenario), swingref.Model and
the FMU's setters refuse and warn of the same values with the same words, and
the command line and Python choose the same limits."""

import ctypes
import json
import math
import platform
import re
import warnings
import xml.etree.ElementTree as ET
import zipfile

import pytest

import swingref
from conftest import run_cli

RATE_REASON = "must be a whole number of samples per second from 1 to 2147483647"
TAKEN, REFUSED = "taken", "refused"


# --- the FMU, driven through its FMI 3 API as an importer drives it ---

class Fmu3:
    """The packed FMI 3 FMU, unpacked and loaded; instance() makes an instance
    whose log is kept in self.log."""

    def __init__(self, folder):
        with zipfile.ZipFile(folder / "swingref-fmi3.fmu") as archive:
            archive.extractall(folder / "fmi3")
        root = folder / "fmi3"
        self.description = ET.parse(root / "modelDescription.xml").getroot()
        self.token = self.description.get("instantiationToken").encode()
        self.references = {v.get("name"): int(v.get("valueReference"))
                           for v in self.description.find("ModelVariables")}
        self.resources = (str(root / "resources") + "/").encode()
        machine = {"x86_64": "x86_64", "aarch64": "aarch64"}[platform.machine()]
        self.lib = ctypes.CDLL(str(root / "binaries" / f"{machine}-linux" / "swingref_fmi3.so"))
        self.log = []
        Logger = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p,
                                  ctypes.c_char_p)
        self._logger = Logger(lambda env, status, category, message:
                              self.log.append(message.decode()))
        f = self.lib.fmi3InstantiateCoSimulation
        f.restype = ctypes.c_void_p
        f.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_bool,
                      ctypes.c_bool, ctypes.c_bool, ctypes.c_bool, ctypes.c_void_p,
                      ctypes.c_size_t, ctypes.c_void_p, Logger, ctypes.c_void_p]
        self.lib.fmi3SetFloat64.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32),
                                            ctypes.c_size_t, ctypes.POINTER(ctypes.c_double),
                                            ctypes.c_size_t]
        self.lib.fmi3FreeInstance.argtypes = [ctypes.c_void_p]

    def set(self, name, value):
        """(status, the messages it logged) of setting one variable of a new instance."""
        instance = self.lib.fmi3InstantiateCoSimulation(
            b"rules", self.token, self.resources, False, False, False, False, None, 0, None,
            self._logger, None)
        assert instance, self.log
        self.log.clear()
        try:
            vr = ctypes.c_uint32(self.references[name])
            x = ctypes.c_double(value)
            return self.lib.fmi3SetFloat64(instance, ctypes.byref(vr), 1, ctypes.byref(x), 1), \
                list(self.log)
        finally:
            self.lib.fmi3FreeInstance(instance)


@pytest.fixture(scope="module")
def fmu3(tmp_path_factory):
    folder = tmp_path_factory.mktemp("fmus")
    result = run_cli("fmu", "-o", folder)
    assert result.returncode == 0, result.stderr
    return Fmu3(folder)


def scenario(rate=100, **tables):
    return swingref.scenario_toml({"sampleRate": rate, "steps": 3, **tables})


def reader_warnings(text, tmp_path):
    """What the scenario reader warns of ("KEY: what"), through Python and
    through `swingref check`; both must say the same, at the same line and
    column."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        swingref.Model(text).close()
    python = [str(w.message).split(":", 1)[1] for w in caught if w.category is UserWarning]
    path = tmp_path / "s.toml"
    path.write_text(text)
    check = run_cli("check", path)
    assert check.returncode == 0, check.stderr
    prefix = f"swingref: warning: {path}:"
    cli = [line[len(prefix):] for line in check.stderr.splitlines() if line.startswith(prefix)]
    assert python == cli
    return [re.sub(r"^\d+:\d+: ", "", message) for message in python]


def model_warnings(text, **inputs):
    """What swingref.Model warns of when the inputs are given to one step; a
    block of steps given them warns the same."""
    found = []
    for run in (lambda m: m.step(**inputs), lambda m: m.run({k: [v] * 3 for k, v in inputs.items()})):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            with swingref.Model(text) as model:
                run(model)
        found.append([str(w.message) for w in caught if w.category is UserWarning])
    assert found[0] == found[1]
    return found[0]


def note(message):
    """What a warning says of a value, without the key or name it is about."""
    return message.rsplit(": ", 1)[1]


# The model's rate: the scenario's sampleRate and the FMU's parameter.
@pytest.mark.parametrize("rate, verdict", [
    (1, TAKEN), (100, TAKEN), (2147483647, TAKEN),
    (0, REFUSED), (0.5, REFUSED), (99.5, REFUSED), (-100, REFUSED), (2147483648, REFUSED),
    (1e300, REFUSED), (math.inf, REFUSED), (math.nan, REFUSED),
])
def test_the_model_rate_is_taken_or_refused_alike(fmu3, tmp_path, rate, verdict):
    text = scenario(rate)
    path = tmp_path / "s.toml"
    path.write_text(text)
    check = run_cli("check", path)
    status, log = fmu3.set("sampleRate", rate)
    if verdict == TAKEN:
        assert check.returncode == 0, check.stderr
        swingref.Model(text).close()
        assert (status, log) == (0, [])
        return
    assert check.returncode == 2 and check.stderr.rstrip().endswith("sampleRate: " + RATE_REASON)
    with pytest.raises(swingref.ScenarioError, match="sampleRate: " + RATE_REASON):
        swingref.Model(text)
    assert status == 3  # fmi3Error
    assert len(log) == 1 and f"sampleRate {RATE_REASON}, not " in log[0], log


def test_the_model_descriptions_bound_the_rate(fmu3, tmp_path):
    rate = [v for v in fmu3.description.find("ModelVariables") if v.get("name") == "sampleRate"]
    assert (rate[0].get("min"), rate[0].get("max")) == ("1", "2147483647")
    assert run_cli("fmu", "-o", tmp_path).returncode == 0
    with zipfile.ZipFile(tmp_path / "swingref-fmi2.fmu") as archive:
        fmi2 = ET.fromstring(archive.read("modelDescription.xml"))
    real = [v for v in fmi2.find("ModelVariables") if v.get("name") == "sampleRate"][0][0]
    assert (real.get("min"), real.get("max")) == ("1", "2147483647")


# A block's own rate: a signal the block truncates, warned of where that is
# not the model's rate (100), constant or given for one step.
@pytest.mark.parametrize("rate, warns", [
    (100, False), (100.5, False), (100.99, False),
    (99.9, True), (50, True), (0.5, True), (0, True), (-100, True), (2147483648, True),
    (math.nan, True), (math.inf, True),
])
def test_a_block_rate_is_a_signal_warned_of_alike(tmp_path, rate, warns):
    for block, name in (("planner", "plannerSampleRate"), ("executor", "executorSampleRate")):
        read = reader_warnings(scenario(**{block: {"sampleRate": rate}}), tmp_path)
        stepped = model_warnings(scenario(), **{name: rate})
        assert [note(m) for m in stepped] == [note(m) for m in read]
        assert len(read) == int(warns), read
        if warns:
            assert stepped[0].startswith(name + ": ")
            assert read[0].startswith(block + ".sampleRate: ")
            assert "which the block truncates to" in read[0]


# Any other input: every value is taken, a NaN is warned of.
@pytest.mark.parametrize("value, warns", [
    (30, False), (-0.0, False), (math.inf, False), (1e300, False), (math.nan, True),
])
def test_an_input_value_is_taken_and_warned_of_alike(fmu3, tmp_path, value, warns):
    for block, name in (("planner", "swingAngle"), ("executor", "targetAngle")):
        read = reader_warnings(scenario(**{block: {name: value}}), tmp_path)
        stepped = model_warnings(scenario(), **{name: value})
        status, log = fmu3.set(name, value)
        assert [note(m) for m in stepped] == [note(m) for m in read] == [note(m) for m in log]
        assert status == (1 if warns else 0)  # fmi3Warning: taken, and the importer told
        assert len(read) == int(warns)


def test_a_value_that_is_no_number_is_refused_naming_the_input():
    with swingref.Model(scenario()) as model:
        with pytest.raises(TypeError, match="runCmd: a number, not str"):
            model.step(runCmd="1")
        with pytest.raises(KeyError, match="'runcmd' is not an input"):
            model.step(runcmd=1)
        assert model.steps_done == 0


# The limits of a run: those given on top replace the scenario's of the same
# output where they stand. At step 0 of a reposition from idle both axes
# accelerate at once, so every acceleration limit below 6 breaks at step 0 and
# the first one listed is named.
REPOSITION = {"sampleRate": 100, "steps": 40, "executor": {"repositionCmd": 1, "targetAngle": 45},
              "limits": {"aAcc": 1, "bAcc": 1}}


@pytest.mark.parametrize("given, named", [
    ([], "aAcc"),
    (["aAcc=2"], "aAcc"),
    (["bAcc=2"], "aAcc"),
    (["bAcc=0.5", "aAcc=100"], "bAcc"),
    (["aAcc=2", "aAcc=100"], "bAcc"),
    (["aPos=0"], "aAcc"),
    (["aAcc=100", "bAcc=100", "aVel=0"], "aVel"),
])
def test_limits_given_on_top_are_chosen_alike(tmp_path, given, named):
    path = tmp_path / "s.toml"
    path.write_text(swingref.scenario_toml(REPOSITION))
    args = [a for g in given for a in ("--limit", g)]
    result = run_cli("run", path, "-o", "/dev/null", *args, f"--summary={tmp_path / 's.json'}")
    assert result.returncode == 3, result.stderr
    cli = json.loads((tmp_path / "s.json").read_text())
    python = swingref.summary(path, limits=given)
    sweep = swingref.sweep(path, {"steps": [40]}, limits=given, jobs=1)
    assert python["limitOutput"] == named
    for key in swingref.SUMMARY_FIELDS:  # JSON's null and a missing cell stand for NaN
        for other in (cli[key], sweep[key][0]):
            x = python[key]
            assert (other is None or math.isnan(other)) if isinstance(x, float) and math.isnan(x) \
                else x == other, (key, x, other)
