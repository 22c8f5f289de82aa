"""read_trace is `swingref diff`'s reader: the same files are taken and
refused, with the same message, through both faces."""

import numpy as np
import pytest

import swingref
from conftest import REPO, cli_error, run_cli

TYPICAL = REPO / "examples" / "typical.toml"


def csv_file(text):
    return lambda d: _write(d / "trace.csv", text.encode())


def _write(path, data):
    path.write_bytes(data)
    return path


def typical_mat(d):
    path = d / "typical.mat"
    assert run_cli("run", TYPICAL, "-o", path).returncode == 0
    return path


def damaged_size(d):
    """The first variable's size field claims 2 GB (bytes 132-135)."""
    data = bytearray(typical_mat(d).read_bytes())
    data[132:136] = b"\xff\xff\xff\x7f"
    return _write(d / "damaged.mat", bytes(data))


def int32_mat(d):
    scipy_io = pytest.importorskip("scipy.io")
    path = d / "int32.mat"
    scipy_io.savemat(path, {"step": np.arange(3, dtype=np.int32).reshape(-1, 1),
                            "t": np.array([[0.0], [0.01], [0.02]])})
    return path


# (make the file, None when it is a trace or the message after its path)
CASES = {
    "LF": (csv_file("step,t\n0,0\n1,0.01\n"), None),
    "CRLF": (csv_file("step,t\r\n0,0\r\n1,0.01\r\n"), None),
    "blanks around fields": (csv_file(" step , t\n0 ,\t0\n1, 0.01\n"), None),
    "int32 MAT column": (int32_mat, None),
    "zero bytes": (csv_file(""), ": not a trace: the file is empty"),
    "a name given twice": (csv_file("step,t,t\n0,0,0\n"), ":1: the column name t is given twice"),
    "a field over 131072 bytes": (csv_file("t\n" + "1" * 131073 + "\n"),
                                  ":2: not a trace: a line longer than any trace row can be"),
    "no number": (csv_file("step,t\n0,x\n"), ":2: t: not a number: 'x'"),
    "a step that does not rise": (csv_file("step\n1\n0\n"), ":3: step 0 does not follow step 1"),
    "a damaged MAT size field": (damaged_size, ": a variable claims more data than the file holds"),
    "a device": (lambda d: "/dev/zero",
                 ":1: not a trace: a line longer than any trace row can be"),
}


@pytest.mark.parametrize("make, fault", CASES.values(), ids=CASES.keys())
def test_read_trace_and_diff_take_and_refuse_the_same(tmp_path, make, fault):
    path = make(tmp_path)
    if fault is None:
        trace = swingref.read_trace(path)
        assert trace["step"].dtype == np.int64 and list(trace["step"][:2]) == [0, 1]
        assert run_cli("diff", path, path).returncode == 0
        return
    with pytest.raises(swingref.TraceError) as raised:
        swingref.read_trace(path)
    assert str(raised.value).startswith(f"{path}{fault}")
    status, message = cli_error("diff", path, path)
    assert status == 2
    assert message == str(raised.value)


def test_a_missing_file_is_a_trace_error_with_the_systems_reason(tmp_path):
    with pytest.raises(swingref.TraceError,
                       match=f"cannot read {tmp_path}/none.csv: No such file or directory"):
        swingref.read_trace(tmp_path / "none.csv")
    assert issubclass(swingref.TraceError, ValueError)
    path = tmp_path / "typical.csv"
    assert run_cli("run", TYPICAL, "-o", path).returncode == 0
    with pytest.raises(swingref.TraceError, match="a file name holds no NUL byte"):
        swingref.read_trace(f"{path}\0.mat")


@pytest.mark.parametrize("columns, names", [
    (["aPos", "t"], ["aPos", "t"]),  # in the list's order
    ("t", ["t"]),
    (lambda name: name.startswith("b"), ["bAcc", "bVel", "bPos"]),
    (None, ["step", "t", "aAcc", "aVel", "aPos", "bAcc", "bVel", "bPos"]),
])
def test_columns_are_a_list_of_names_or_a_function(tmp_path, columns, names):
    path = tmp_path / "typical.csv"
    assert run_cli("run", TYPICAL, "-o", path).returncode == 0
    trace = swingref.read_trace(path, columns=columns)
    assert list(trace) == names
    assert len(trace[names[0]]) == 7000


def test_asking_for_a_column_the_file_lacks(tmp_path):
    path = tmp_path / "typical.csv"
    assert run_cli("run", TYPICAL, "-o", path).returncode == 0
    with pytest.raises(swingref.TraceError, match=f"{path}: no column rw0, nope"):
        swingref.read_trace(path, columns=["t", "rw0", "nope"])
    with pytest.raises(TypeError, match="a list of column names or a function"):
        swingref.read_trace(path, columns=[1])
