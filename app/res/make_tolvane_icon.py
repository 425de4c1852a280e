#!/usr/bin/env python3
"""Draws Tolvane's icon: a manila folder with the Go button's green arrow leading out of
it, in the usual sizes, into tolvane.ico beside this script."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from icon_art import Layer, polygon, rounded_rect, union, vertical_gradient, write_ico  # noqa: E402

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)  # 20 and 40: the small and large icons at 125 %
FOLDER_EDGE = (120, 84, 20)

LAYERS = [
    Layer(union(rounded_rect(0.04, 0.20, 0.92, 0.86, 0.04), polygon([(0.04, 0.12), (0.38, 0.12), (0.46, 0.24), (0.04, 0.24)])),
          vertical_gradient((236, 192, 84), (200, 148, 40)), FOLDER_EDGE),
    Layer(rounded_rect(0.04, 0.32, 0.92, 0.86, 0.04), vertical_gradient((255, 228, 128), (226, 176, 64)), FOLDER_EDGE),
    Layer(polygon([(0.30, 0.55), (0.64, 0.55), (0.64, 0.38), (0.98, 0.66), (0.64, 0.94), (0.64, 0.77), (0.30, 0.77)]),
          vertical_gradient((60, 190, 60), (0, 112, 0)), (0, 64, 0)),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "tolvane.ico")
    write_ico(out, LAYERS, SIZES)


main()
