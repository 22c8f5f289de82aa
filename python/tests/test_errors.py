"""Errors come out as exceptions with the messages the command line prints."""

import re
import shutil

import numpy as np
import pytest

import swingref
from conftest import PACKAGE_DIR, cli_error

BROKEN_SCENARIOS = {
    "unknown key": "sampleRate = 100\nsteps = 10\nstep = 3\n",
    "unknown table key": "sampleRate = 100\nsteps = 10\n[planner]\nangle = 30\n",
    "missing steps": "sampleRate = 100\n",
    "rate not > 0": "sampleRate = 0\nsteps = 10\n",
    "rate not whole": "sampleRate = 100.5\nsteps = 10\n",
    "deeply dotted key": "sampleRate = 100\nsteps = 1\n" + ".".join(["a"] * 50000) + " = 1\n",
    "steps not an integer": "sampleRate = 100\nsteps = 10.5\n",
    "signal of a string": "sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = \"on\"\n",
    "signal not from step 0": "sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = [[1, 1]]\n",
    "steps not increasing":
        "sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = [[0, 1], [5, 0], [5, 1]]\n",
    "plan vector too short":
        "sampleRate = 100\nsteps = 10\n[executor.plan]\nswingBreaks = [0, 1]\n"
        "swingAccels = [0, 0, 0, 0, 0, 0]\nstrokeBreaks = [0, 0, 0, 0]\n",
    "plan and planner":
        "sampleRate = 100\nsteps = 10\n[planner]\nswingAngle = 30\n[executor.plan]\n"
        "swingBreaks = [0, 0, 0, 0, 0, 0]\nswingAccels = [0, 0, 0, 0, 0, 0]\n"
        "strokeBreaks = [0, 0, 0, 0]\n",
    "bad sfunction name": "sampleRate = 100\nsteps = 10\n[executor]\nsfunction = \"../RUDA\"\n",
    "TOML syntax": "sampleRate = 100\nsteps = = 10\n",
}


@pytest.mark.parametrize("text", BROKEN_SCENARIOS.values(), ids=BROKEN_SCENARIOS.keys())
@pytest.mark.parametrize("api", ["simulate", "Model"])
def test_a_broken_scenario_raises_the_cli_message(tmp_path, text, api):
    file = tmp_path / "broken.toml"
    file.write_text(text)
    status, message = cli_error("run", file)
    assert status == 2
    with pytest.raises(swingref.ScenarioError) as raised:
        getattr(swingref, api)(str(file))
    assert str(raised.value) == message
    assert isinstance(raised.value, ValueError)


def test_scenario_text_names_its_source():
    with pytest.raises(swingref.ScenarioError, match=r"^<scenario>:3:1: step: unknown key$"):
        swingref.simulate(BROKEN_SCENARIOS["unknown key"])
    with pytest.raises(swingref.ScenarioError, match=r"^<scenario dict>: step: unknown key$"):
        swingref.simulate({"sampleRate": 100, "steps": 10, "step": 3})
    with pytest.raises(swingref.ScenarioError,
                       match=r"^<scenario dict>: executor.runCmd\[1\]\[0\]: step must be an integer$"):
        swingref.simulate({"sampleRate": 100, "steps": 10, "executor": {"runCmd": [[0, 1], [2.5, 0]]}})


def test_an_empty_path_or_a_directory_is_named_as_such(tmp_path):
    with pytest.raises(swingref.ScenarioError, match="the file name is empty"):
        swingref.simulate("")
    with pytest.raises(swingref.ScenarioError, match="it is a directory, not a scenario file"):
        swingref.simulate(str(tmp_path))


def test_points_no_step_reaches_warn_and_the_run_goes_on():
    with pytest.warns(UserWarning, match=r"executor.runCmd\[1\]: step 500 is never reached"):
        trace = swingref.simulate({"sampleRate": 100, "steps": 10,
                                   "executor": {"runCmd": [[0, 1], [500, 0]]}})
    assert len(trace["step"]) == 10


@pytest.mark.parametrize("path", ["no/such/scenario.toml", "missing.toml"])
def test_a_missing_file_raises_the_cli_message(path):
    _, message = cli_error("run", path)
    with pytest.raises(swingref.ScenarioError) as raised:
        swingref.simulate(path)
    assert str(raised.value) == message


@pytest.fixture
def module_dir(tmp_path):
    """A module directory with RUDA also copied as OTHER.mexa64."""
    for name in ("KELM.mexa64", "RUDA.mexa64", "libmex.so", "libmx.so"):
        shutil.copy(PACKAGE_DIR / name, tmp_path / name)
    shutil.copy(PACKAGE_DIR / "RUDA.mexa64", tmp_path / "OTHER.mexa64")
    return tmp_path


@pytest.mark.parametrize("sfunction, fragment", [
    ("OTHER", "S-function name mismatch"),
    ("NONE", "no module NONE.mexa64"),
    # A name of any length is quoted by a prefix, as every message quotes a value.
    ("N" * 100000, "for S-function \"" + "N" * 64 + "... (100000 bytes)\""),
])
@pytest.mark.parametrize("api", ["simulate", "Model"])
def test_a_model_that_cannot_be_built_raises_the_cli_message(tmp_path, module_dir, sfunction,
                                                            fragment, api):
    file = tmp_path / "other.toml"
    file.write_text(f"sampleRate = 100\nsteps = 10\n[executor]\nsfunction = \"{sfunction}\"\n")
    status, message = cli_error("run", file, "--module-path", module_dir)
    assert status == 1
    assert fragment in message
    with pytest.raises(swingref.SimulationError) as raised:
        getattr(swingref, api)(file, module_path=[module_dir])
    assert str(raised.value) == message
    with pytest.raises(swingref.SimulationError) as raised:  # one directory alone
        getattr(swingref, api)(file, module_path=str(module_dir))
    assert str(raised.value) == message
    assert isinstance(raised.value, RuntimeError)


def test_the_package_loads_its_own_modules_by_default():
    with pytest.raises(swingref.SimulationError, match=re.escape(str(PACKAGE_DIR))):
        swingref.simulate({"sampleRate": 1, "steps": 1, "executor": {"sfunction": "NONE"}})


@pytest.mark.parametrize("choice", [{"plan": "no"}, {"state": 1}, {"plan": None}])
@pytest.mark.parametrize("api", ["simulate", "Model"])
def test_column_choices_are_booleans_only(api, choice):
    with pytest.raises(TypeError, match="must be True or False"):
        getattr(swingref, api)(**choice)


@pytest.mark.parametrize("steps", [2.7, 3.0, "3", True])
def test_a_block_of_steps_is_a_whole_number(steps):
    with swingref.Model() as m:
        with pytest.raises(TypeError, match="steps must be a whole number"):
            m.run(steps=steps)
        assert m.steps_done == 0
        assert len(m.run(steps=np.int64(2))["step"]) == 2


def test_step_names_an_unknown_input_as_run_does():
    with swingref.Model() as m:
        with pytest.raises(KeyError) as from_step:
            m.step(foo=1)
        with pytest.raises(KeyError) as from_run:
            m.run({"foo": [1]})
        assert str(from_step.value) == str(from_run.value)
        assert "the inputs are swingAngle" in str(from_step.value)
        assert m.steps_done == 0


def test_utf8_comments_are_read_from_files_text_and_summaries(tmp_path):
    text = "# swing 30\u00b0, ramps in lu/s\u00b2\nsampleRate = 100\nsteps = 5\n"
    file = tmp_path / "utf8.toml"
    file.write_text(text, encoding="utf-8")
    assert len(swingref.simulate(str(file))["t"]) == 5
    assert len(swingref.simulate(text)["t"]) == 5
    assert swingref.summary(str(file))["lastIdle"] == 0
    file.write_bytes(b"sampleRate = 100 # \xff\nsteps = 5\n")
    with pytest.raises(swingref.ScenarioError, match=r"utf8.toml:1:20: sampleRate: not UTF-8 text"):
        swingref.simulate(str(file))
