#!/usr/bin/env python3
"""Draws the archiver's icon: a cardboard box closed by a zip fastener, in the usual
sizes, into archiver.ico beside this script."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from icon_art import Layer, rounded_rect, vertical_gradient, write_ico  # noqa: E402

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)  # 20 and 40: the small and large icons at 125 %
BOX_EDGE = (92, 56, 24)
METAL_EDGE = (64, 64, 76)


def teeth(x, y):
    """The fastener's strip, darker every other tooth."""
    light = int(y * 24) % 2 == 0
    return (214, 214, 222) if light else (150, 150, 162)


LAYERS = [
    Layer(rounded_rect(0.10, 0.30, 0.90, 0.94, 0.05), vertical_gradient((206, 150, 88), (156, 102, 52)), BOX_EDGE),
    Layer(rounded_rect(0.05, 0.12, 0.95, 0.36, 0.05), vertical_gradient((232, 184, 120), (192, 136, 76)), BOX_EDGE),
    Layer(rounded_rect(0.42, 0.12, 0.58, 0.94, 0.02), teeth, METAL_EDGE),
    Layer(rounded_rect(0.36, 0.40, 0.64, 0.62, 0.06), vertical_gradient((240, 240, 246), (168, 168, 180)), METAL_EDGE),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "archiver.ico")
    write_ico(out, LAYERS, SIZES)


main()
