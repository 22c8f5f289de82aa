"""Model stepping is simulate(), step by step or in blocks, with inputs from Python."""

import re

import numpy as np
import pytest

import swingref
from conftest import REPO, assert_same_trace

DEFAULT = REPO / "examples" / "default.toml"
TYPICAL = REPO / "examples" / "typical.toml"
CONSTANT_PLAN = REPO / "examples" / "hold_angle_changes.toml"


def stepped(model, steps):
    """The trace of `steps` single steps, from row() after each."""
    rows = []
    for _ in range(steps):
        outputs = model.step()
        row = model.row()
        assert outputs == tuple(row[k] for k in ("aAcc", "aVel", "aPos", "bAcc", "bVel", "bPos"))
        rows.append(row)
    return {name: np.array([r[name] for r in rows], dtype=np.int64 if name == "step" else None)
            for name in model.columns}


def joined(blocks):
    return {name: np.concatenate([b[name] for b in blocks]) for name in blocks[0]}


@pytest.mark.parametrize("scenario", [DEFAULT, CONSTANT_PLAN], ids=lambda p: p.stem)
def test_single_steps_are_simulate(scenario):
    expected = swingref.simulate(scenario, plan=True, state=True)
    with swingref.Model(scenario, plan=True, state=True) as model:
        assert model.columns == list(expected)
        assert_same_trace(stepped(model, model.steps), expected)


@pytest.mark.parametrize("sizes", [[9000], [1, 999, 0, 2500, 5500], [4000, 5000]])
def test_blocks_are_simulate(sizes):
    expected = swingref.simulate(DEFAULT, plan=True, state=True)
    model = swingref.Model(DEFAULT, plan=True, state=True)
    blocks = [model.run(steps=n) for n in sizes]
    assert model.steps_done == 9000
    assert_same_trace(joined(blocks), expected)


def test_run_without_steps_runs_the_rest_of_the_scenario():
    model = swingref.Model(TYPICAL)
    model.run(steps=2500)
    rest = model.run()
    assert list(rest["step"][[0, -1]]) == [2500, 6999]
    assert len(model.run()["t"]) == 0


def test_steps_go_on_past_the_scenario_with_the_last_values():
    longer = TYPICAL.read_text().replace("steps = 7000", "steps = 7400")
    model = swingref.Model(TYPICAL)
    trace = joined([model.run(), model.run(steps=400)])
    assert_same_trace(trace, swingref.simulate(longer))


IDLE_TYPICAL = {
    "sampleRate": 100,
    "steps": 7000,
    "planner": {"swingAngle": 0, "speedLimit": 0, "rampAccel": 0, "sampleRate": 50},
    "executor": {"sampleRate": 50},
}
TYPICAL_INPUTS = {
    "swingAngle": 30.0,
    "speedLimit": 1.0,
    "rampAccel": 2.0,
    "plannerSampleRate": 100.0,
    "executorSampleRate": 100.0,
    "runCmd": np.where(np.arange(7000) < 3000, 1.0, 0.0),
}


def test_inputs_from_python_in_a_block_drive_the_model_as_signals_do():
    model = swingref.Model(IDLE_TYPICAL, state=True)
    assert_same_trace(model.run(TYPICAL_INPUTS), swingref.simulate(TYPICAL, state=True))


def test_inputs_from_python_step_by_step_drive_the_model_as_signals_do():
    expected = swingref.simulate(TYPICAL)
    model = swingref.Model(IDLE_TYPICAL)
    outputs = []
    for n in range(7000):
        given = {k: (v[n] if isinstance(v, np.ndarray) else v) for k, v in TYPICAL_INPUTS.items()}
        outputs.append(model.step(**given))
    outputs = np.array(outputs)
    for i, name in enumerate(("aAcc", "aVel", "aPos", "bAcc", "bVel", "bPos")):
        assert (outputs[:, i].view(np.uint64) == expected[name].view(np.uint64)).all(), name


def test_a_given_input_lasts_one_step():
    model = swingref.Model(TYPICAL)
    model.step(targetAngle=12.5, runCmd=0.0)
    assert model.inputs["targetAngle"] == 12.5 and model.inputs["runCmd"] == 0.0
    model.step()
    assert model.inputs["targetAngle"] == 0.0 and model.inputs["runCmd"] == 1.0
    assert set(model.inputs) == set(swingref.INPUT_NAMES)


def test_the_exported_interface_and_the_documentation_spell_the_same_names():
    assert swingref.BLOCK_INPUTS == {
        "planner": ("swingAngle", "speedLimit", "rampAccel", "plannerSampleRate"),
        "executor": ("runCmd", "repositionCmd", "targetAngle", "executorSampleRate")}
    assert swingref.INPUT_KEYS["plannerSampleRate"] == "planner.sampleRate"
    assert swingref.INPUT_KEYS["runCmd"] == "executor.runCmd"
    assert swingref.PLAN_OUTPUTS == ("swingBreaks", "swingAccels", "strokeBreaks")
    assert swingref.MODEL_RATE == "sampleRate"
    docs = [swingref.__doc__, swingref.Plan.__doc__, swingref.simulate.__doc__,
            swingref.Model.__doc__, swingref.summary.__doc__, swingref.sweep.__doc__]
    for doc in docs:
        assert not re.search(r"\{[a-z_]+\}", doc), doc
    for shown, doc in (('trace["aPos"][1359]', docs[0]),
                       ("inputs (swingAngle, speedLimit, rampAccel, sampleRate)", docs[1]),
                       ("swingBreaks0..5, swingAccels0..5, strokeBreaks0..3", docs[2]),
                       ("aAcc, aVel, aPos, bAcc, bVel, bPos = m.step(runCmd=1)", docs[3]),
                       ("""m.run({"runCmd": np.ones(500)})""", docs[3]),
                       ("limits ({'aVel': 1.2} or ['aVel=1.2'])", docs[4]),
                       ('"executor.runCmd[1][0]": [2000, 3000]', docs[5])):
        assert shown in doc, shown


def test_closed_loop_run_command_from_the_position():
    # The run command falls once axis A is back above 0 after its turn at
    # -arcLength; the same fall as a scenario signal gives the same run.
    scenario = {"sampleRate": 100, "steps": 12000,
                "planner": {"swingAngle": 30, "speedLimit": 1, "rampAccel": 2}}
    model = swingref.Model(scenario)
    run, turned, fall, outputs = 1.0, False, None, []
    for n in range(12000):
        outputs.append(model.step(runCmd=run))
        a_pos = outputs[-1][2]
        turned = turned or a_pos < -13
        if turned and a_pos > 0 and fall is None:
            run, fall = 0.0, n + 1
    scenario["executor"] = {"runCmd": [[0, 1], [fall, 0]]}
    expected = swingref.simulate(scenario)
    outputs = np.array(outputs)
    for i, name in enumerate(("aAcc", "aVel", "aPos", "bAcc", "bVel", "bPos")):
        assert (outputs[:, i].view(np.uint64) == expected[name].view(np.uint64)).all(), name
    assert model.outputs.tolist() == [0.0] * 6


def test_reset_starts_the_run_again():
    model = swingref.Model(TYPICAL, state=True)
    first = model.run(steps=3000)
    model.step(runCmd=0.0)
    model.reset()
    assert model.steps_done == 0
    assert_same_trace(model.run(steps=3000), first)


def test_a_closed_run_steps_no_more():
    model = swingref.Model(TYPICAL)
    with model:
        model.step()
    assert model.ended
    with pytest.raises(swingref.SimulationError, match="reset"):
        model.step()
    model.reset()
    model.step()


def test_state_names_every_work_vector_slot_once():
    for slots, length in ((swingref.IWORK_SLOTS, 22), (swingref.RWORK_SLOTS, 21)):
        covered = sorted(i for first, n in slots.values() for i in range(first, first + n))
        assert covered == list(range(length))
    model = swingref.Model(TYPICAL, state=True)
    model.run(steps=1400)
    state, row = model.state, model.row()
    assert state["strokeCounts"] == (0, 50, 1309, 1359)
    assert state["aPos"] == row["rw14"] == row["aPos"]
    assert state["aCycling"] == row["iw3"] == 1
    assert model.iwork.dtype == np.int32 and len(model.rwork) == 21
    assert model.plan_inputs.tolist()[:6] == [0, 50, 2618, 2718, 5286, 5336]


@pytest.mark.parametrize("scenario, inputs, steps, error, match", [
    (TYPICAL, {"runcmd": [1.0]}, None, KeyError, "not an input"),
    (TYPICAL, {"runCmd": [1.0, 0.0], "targetAngle": [1.0]}, None, ValueError, "differ in length"),
    (TYPICAL, {"runCmd": [1.0, 0.0]}, 3, ValueError, "steps=3"),
    (TYPICAL, {"runCmd": [[1.0], [0.0]]}, None, ValueError, "one value per step"),
    (TYPICAL, {}, -1, ValueError, ">= 0"),
    (CONSTANT_PLAN, {"swingAngle": [30.0]}, None, ValueError, "no planner block"),
])
def test_bad_run_inputs(scenario, inputs, steps, error, match):
    model = swingref.Model(scenario)
    with pytest.raises(error, match=match):
        model.run(inputs, steps)
    assert model.steps_done == 0


def test_a_planner_input_of_a_model_without_planner():
    model = swingref.Model(CONSTANT_PLAN)
    assert not model.has_planner
    with pytest.raises(ValueError, match="swingAngle: the model has no planner block"):
        model.step(swingAngle=1.0)
    assert model.steps_done == 0
    assert "swingAngle" not in model.inputs


def test_row_is_none_before_the_first_step_of_a_run():
    with swingref.Model(TYPICAL) as m:
        assert m.row() is None
        m.step()
        assert m.row()["step"] == 0 and m.row()["t"] == 0.0
        m.reset()
        assert m.row() is None


def test_the_api_is_documented_in_python_terms():
    import pydoc
    init = pydoc.render_doc(swingref.Model.__init__, renderer=pydoc.plaintext)
    assert "scenario=None, plan=False, state=False" in init
    assert "Builds the model" in init
    for error in (swingref.ScenarioError, swingref.SimulationError, swingref.SweepError,
                  swingref.TraceError):
        assert error.__doc__, error
    for name in ("inputs", "columns", "steps_done", "steps", "sample_rate", "has_planner",
                 "ended", "outputs", "plan_inputs", "iwork", "rwork", "state"):
        assert getattr(swingref.Model, name).__doc__, name
