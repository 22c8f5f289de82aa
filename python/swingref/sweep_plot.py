"""Pictures of a sweep's results: a summary figure over the grid of two
varied keys as a heat map, or over one key as a line, with the boundary of
the runs that broke a limit and, on a heat map, the clamp boundary."""

import matplotlib
import numpy as np
import pandas as pd
from matplotlib.figure import Figure

SIZE_INCHES = (12, 8)
LIMIT_COLOUR = "#d62728"


class SweepPlotError(Exception):
    """A results table that cannot be drawn as asked; the message says why."""


def read_results(path):
    """The table `swingref sweep -o FILE` wrote, CSV (an incomplete one too) or MAT."""
    from ._sweep import read_sweep
    try:
        return read_sweep(path)
    except (OSError, ValueError, KeyError, IndexError) as error:
        raise SweepPlotError(f"cannot read {path}: {error}") from None


def _column(table, name, what):
    if name not in table.columns:
        raise SweepPlotError(f"{what} {name!r} is not a column of the results; they are: "
                             + ", ".join(table.columns))
    values = pd.to_numeric(table[name], errors="coerce")
    if values.isna().all():
        raise SweepPlotError(f"{what} {name!r} has no numbers")
    return values


def _never(values):
    """A step figure's -1 ("never": the run never swung, held, ...) is no
    value to colour or join: it becomes NaN, and the mask says where."""
    never = values == -1
    whole = values.dropna()
    if never.any() and (whole[whole != -1] >= 0).all() and (whole == whole.round()).all():
        return values.mask(never), never
    return values, pd.Series(False, index=values.index)


def _flags(table, name):
    """A 0/1 column as numbers, 0 where the table lacks it or a run failed."""
    if name not in table.columns:
        return pd.Series(0.0, index=table.index)
    return pd.to_numeric(table[name], errors="coerce").fillna(0.0)


def _boundary(ax, gx, gy, grid, values, colour, style, label):
    """The 0.5 contour of a 0/1 column over the grid, when it holds both."""
    image = grid.assign(f=values).pivot(index="y", columns="x", values="f").to_numpy()
    if np.nanmax(image) > 0 and np.nanmin(image) < 1:
        ax.contour(gx, gy, image, levels=[0.5], colors=colour, linewidths=2, linestyles=style)
        ax.plot([], [], color=colour, linestyle=style, label=label)


NEVER_COLOUR = "#b0b0b0"


def _line(ax, xs, values, broken, metric, limit):
    if xs.duplicated().any():
        raise SweepPlotError("several runs share an --x value: the sweep varies another key; "
                             "give it as --y for a heat map")
    values, never = _never(values)
    order = np.argsort(xs.to_numpy(), kind="stable")
    ax.plot(xs.to_numpy()[order], values.to_numpy()[order], marker="o", color="#1f5fb4")
    if never.any():
        low = np.nanmin(values.to_numpy()) if values.notna().any() else 0
        ax.plot(xs[never], np.full(int(never.sum()), low), "v", color=NEVER_COLOUR,
                label=f"{metric} never ({int(never.sum())} runs)")
    if broken.any():
        ax.plot(xs[broken == 1], values[broken == 1], "x", color=LIMIT_COLOUR, markersize=10,
                label="limit exceeded")
    if limit is not None:
        ax.axhline(limit, color=LIMIT_COLOUR, linestyle="--", label=f"{metric} = {limit:g} (--limit)")
    ax.set_ylabel(metric)


def _heat_map(fig, ax, table, xs, ys, values, broken, metric, limit, x, y):
    grid = pd.DataFrame({"x": xs, "y": ys, "v": values})
    if grid.duplicated(["x", "y"]).any():
        raise SweepPlotError(f"several runs share a ({x}, {y}) point: the sweep varies other "
                             "keys too")
    values, never = _never(values)
    grid["v"] = values.to_numpy()
    image = grid.pivot(index="y", columns="x", values="v")
    gx, gy = image.columns.to_numpy(), image.index.to_numpy()
    cmap = matplotlib.colormaps["viridis"].copy()
    cmap.set_bad(NEVER_COLOUR)
    mesh = ax.pcolormesh(gx, gy, np.ma.masked_invalid(image.to_numpy()), shading="nearest",
                         cmap=cmap)
    fig.colorbar(mesh, ax=ax, label=metric)
    if never.any():
        ax.fill([], [], color=NEVER_COLOUR, label=f"{metric} never ({int(never.sum())} runs)")
    if len(gx) > 1 and len(gy) > 1:
        _boundary(ax, gx, gy, grid, _flags(table, "clamped"), "white", ":", "clamp boundary")
        _boundary(ax, gx, gy, grid, broken, LIMIT_COLOUR, "-", "limit exceeded beyond")
        if limit is not None:
            ax.contour(gx, gy, image.to_numpy(), levels=[limit], colors="white",
                       linestyles="--")
            # A contour has no legend entry of its own: this one names the bound.
            ax.plot([], [], color="white", linestyle="--", label=f"{metric} = {limit:g} (--limit)")
    ax.set_ylabel(y)


def sweep_figure(table, x, metric, y=None, limit=None):
    """A heat map of metric over (x, y), or its line over x without y. The
    runs that broke a limit (limitExceeded) are outlined, so is the clamp
    boundary on a heat map, and `limit` draws the metric's own contour at
    that value."""
    xs = _column(table, x, "--x")
    values = _column(table, metric, "--metric")
    broken = _flags(table, "limitExceeded")
    fig = Figure(figsize=SIZE_INCHES)
    ax = fig.add_subplot()
    if y is None:
        _line(ax, xs, values, broken, metric, limit)
    else:
        _heat_map(fig, ax, table, xs, _column(table, y, "--y"), values, broken, metric, limit,
                  x, y)
    if ax.get_legend_handles_labels()[0]:
        ax.legend(loc="upper left", facecolor="#b0b0b0")
    ax.set_xlabel(x)
    ax.set_title(f"{metric} over {x}" + (f" and {y}" if y else "") + f" ({len(table)} runs)")
    return fig
