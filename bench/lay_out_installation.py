"""Lays out the benchmarks' installation of "Bench Airfield" in FOLDER: a
scenery library of AREAS areas with the product's 10 near its end, FILES
empty files that the log's "File" list names, the log and a run file entry.
Paths in the log are written for STYLE ("posix", or "windows" for Wine's
drive Z:). The run file is $RUN_FILE.

Usage: lay_out_installation.py FOLDER STYLE [FILES [AREAS]]
"""
import os
import sys

folder, style = sys.argv[1], sys.argv[2]
files = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
area_count = int(sys.argv[4]) if len(sys.argv) > 4 else 5000


def p(path):
    return "Z:" + path.replace("/", "\\") if style == "windows" else path


os.makedirs(f"{folder}/Addon/files")
os.makedirs(f"{folder}/Sim")
areas = []
for i in range(area_count):
    title = "Bench Airfield" if area_count - 20 <= i < area_count - 10 else f"Other product {i}"
    areas.append(f"[Area.{i:04}]\r\nTitle={title}\r\nLocal=Addon Scenery\\Area {i}\r\n"
                 f"Layer={i}\r\nActive=TRUE\r\n\r\n")
with open(f"{folder}/Sim/Scenery.cfg", "w", newline="") as out:
    out.write("[General]\r\nTitle=Scenery Library\r\n\r\n" + "".join(areas))
lines = ["[General]", "Name=Bench Airfield", "[Run]", f"Run-File={p(os.environ['RUN_FILE'])}",
         "[Scenery.cfg]", f"Path={p(folder + '/Sim/Scenery.cfg')}", "1=Bench Airfield", "[File]"]
for i in range(files):
    name = f"{folder}/Addon/files/file{i:05}.bin"
    open(name, "w").close()
    lines.append(f"{i}={p(name)}")
with open(f"{folder}/Addon/Uninstall.log", "w", newline="") as out:
    out.write("\r\n".join(lines) + "\r\n")
