#!/usr/bin/env python3
"""Counts the system calls that name each listed path in an unattended run.

Lays out an installation whose log lists PRESENT files that are there and
ABSENT files that are not (each kind of entry: "File" entries, folders,
shortcut folders, switched-off files, registry keys), runs the uninstaller
unattended under a tracer, and counts the traced calls whose arguments name
each listed path exactly. Prints, per kind, the most and the mean calls a
path took, and fails (status 1) when a kind's most exceeds its budget.

  calls_per_entry.py linux PROGRAM [COUNT]
      PROGRAM is the Linux uninstaller (Uninstall.run); strace traces it.
  calls_per_entry.py preview PROGRAM [COUNT]
      PROGRAM is the vendor's preview (uninstall-preview); strace traces
      it, and it must leave every listed item in place.
  calls_per_entry.py wine PROGRAM LOADER [COUNT]
      PROGRAM is the Windows uninstaller, run by LOADER (wine or wine64)
      with WINEDEBUG=+relay; the Win32 calls of the program's own module
      that name a path are counted.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Calls naming each listed path, at most: one look and one change for a
# file and a switched-off file (the look for files in use is the step's
# look); a folder is looked at by the check of the run log, the look for
# files in use (root, registry, its files) and its step (root, registry,
# the deletion's own look, the removal). Wine: the Win32 calls that take the
# path as a text (the shell's folder deletion takes a list, and a search a
# pattern: neither is counted).
BUDGETS = {
    "linux": {"file present": 2, "file absent": 2, "folder present": 10, "folder absent": 6,
              "switched-off present": 2, "switched-off absent": 2},
    # The preview changes nothing: one look at each file, which its checks
    # share with its run; a folder is measured as well as looked at, and a
    # switched-off file is looked at by the run and by the check of absent
    # entries.
    "preview": {"file present": 1, "file absent": 1, "folder present": 8, "folder absent": 4,
                "switched-off present": 3, "switched-off absent": 2},
    # Windows: the look for files in use opens a file there and reads its
    # attributes by name (a query of the open handle costs several opens
    # under Wine), then the step deletes or renames it.
    "wine": {"file present": 3, "file absent": 3, "folder present": 6, "folder absent": 5,
             "switched-off present": 3, "switched-off absent": 2},
}

# The mean calls a path may take, on a log of at least MEAN_FROM files of
# each kind in one folder: the preview reads the names of a folder once
# many files listed in it were absent, and looks at no further absent file
# there. Only where the file system finds names byte for byte as its
# folders list them (ext2/3/4, tmpfs, btrfs), which the preview asks.
MEAN_BUDGETS = {"preview": {"file absent": 0.7}}
MEAN_FROM = 200
NAMES_AS_LISTED = {"ext2/ext3", "tmpfs", "btrfs"}


def names_as_listed(path):
    kind = subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True)
    return kind.returncode == 0 and kind.stdout.strip() in NAMES_AS_LISTED


def lay_out(root, style, count):
    """The installation; returns {kind: [paths as the program names them]}."""
    addon = os.path.join(root, "Addon")
    product = os.path.join(root, "Product")
    os.makedirs(addon)
    os.makedirs(product)

    def named(path):
        if style != "wine":
            return path
        return "Z:" + path.replace("/", "\\")

    kinds = {k: [] for k in BUDGETS[style]}
    lines = {"File": [], "Path": [], "Rename_File": []}
    for index in range(count):
        present = os.path.join(product, f"present-{index:05}.dat")
        with open(present, "w") as out:
            out.write("x")
        absent = os.path.join(product, f"absent-{index:05}.dat")
        kinds["file present"].append(named(present))
        kinds["file absent"].append(named(absent))
        lines["File"] += [named(present), named(absent)]
    for index in range(max(1, count // 10)):
        folder = os.path.join(root, f"folder-{index:03}")
        os.makedirs(os.path.join(folder, "sub"))
        with open(os.path.join(folder, "sub", "a.dat"), "w") as out:
            out.write("x")
        gone = os.path.join(root, f"gone-{index:03}")
        kinds["folder present"].append(named(folder))
        kinds["folder absent"].append(named(gone))
        lines["Path"] += [named(folder), named(gone)]
        off = os.path.join(root, f"runway-{index:03}")
        with open(off + ".off", "w") as out:
            out.write("x")
        kinds["switched-off present"].append(named(off + ".off"))
        kinds["switched-off absent"].append(named(os.path.join(root, f"taxiway-{index:03}") + ".off"))
        lines["Rename_File"] += [named(off), named(os.path.join(root, f"taxiway-{index:03}"))]
    log = "[General]\r\nName=Counted\r\n"
    for section, values in lines.items():
        log += f"[{section}]\r\n" + "".join(f"{i + 1}={v}\r\n" for i, v in enumerate(values))
    encoding = "cp1252" if style == "wine" else "utf-8"
    with open(os.path.join(addon, "Uninstall.log"), "w", encoding=encoding, newline="") as out:
        out.write(log)
    return addon, kinds


def count_calls(trace_lines, kinds, quote):
    """Calls per path: a traced line names a path when the path stands in it
    between quotes, whole."""
    wanted = {}
    for kind, paths in kinds.items():
        for path in paths:
            wanted[quote(path)] = kind
    counts = {p: 0 for p in wanted}
    pattern = re.compile(r'"((?:[^"\\]|\\.)*)"')
    for line in trace_lines:
        for found in pattern.findall(line):
            key = '"' + found + '"'
            if key in counts:
                counts[key] += 1
    result = {}
    for kind, paths in kinds.items():
        numbers = [counts[quote(p)] for p in paths]
        result[kind] = (max(numbers), sum(numbers) / len(numbers))
    return result


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in BUDGETS:
        print(__doc__, file=sys.stderr)
        return 2
    style, program = sys.argv[1], sys.argv[2]
    loader = sys.argv[3] if style == "wine" else None
    count = int(sys.argv[4 if style == "wine" else 3]) if len(sys.argv) > (4 if style == "wine" else 3) else 100
    work = tempfile.mkdtemp(prefix="calls-per-entry-")
    try:
        addon, kinds = lay_out(os.path.join(work, "install"), style, count)
        trace = os.path.join(work, "trace.txt")
        if style == "preview":
            status = subprocess.run(["strace", "-f", "-s", "4096", "-o", trace, program,
                                     os.path.join(addon, "Uninstall.log")],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=600).returncode
            # Findings (the absent entries) give status 1.
            status = 0 if status == 1 else status or 1
            lines = open(trace, encoding="utf-8", errors="replace").read().splitlines()
            quote = lambda p: '"' + p + '"'
        elif style == "linux":
            copy = os.path.join(addon, "Uninstall.run")
            shutil.copy(program, copy)
            env = dict(os.environ, DISPLAY="")
            # With a run log, as the wizard does, the run looks for files in use
            # first.
            status = subprocess.run(["strace", "-f", "-s", "4096", "-o", trace, copy, "--silent",
                            "--no-run-file", "--log=" + os.path.join(work, "run.log")], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=600).returncode
            lines = open(trace, encoding="utf-8", errors="replace").read().splitlines()
            quote = lambda p: '"' + p + '"'
        else:
            copy = os.path.join(addon, "Uninstall.exe")
            shutil.copy(program, copy)
            env = dict(os.environ, WINEDEBUG="+relay", WINEDEBUG_RELAY_FILE=trace)
            with open(trace, "w") as out:
                status = subprocess.run([loader, copy, "/S", "/NORUNFILE",
                                "/LOG=Z:" + os.path.join(work, "run.log").replace("/", "\\")],
                               env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=out,
                               timeout=1200).returncode
            # The program's own calls into the system's modules: relay lines
            # "Call KERNEL32.DeleteFileA(...) ret=..." made from its module.
            lines = [l for l in open(trace, encoding="latin-1").read().splitlines()
                     if re.search(r"Call (KERNEL32|KERNELBASE|SHELL32|ADVAPI32)\.\w+A\(", l)]
            quote = lambda p: '"' + p.replace("\\", "\\\\") + '"'
        # The counts say something only of a run that removed everything,
        # and of a preview that changed nothing.
        left = [p for kind in ("file present", "folder present", "switched-off present")
                for p in kinds[kind] if os.path.exists(p if style != "wine" else
                                                       p[2:].replace("\\", "/"))]
        if style == "preview":
            if status != 0 or len(left) != sum(
                    len(kinds[k]) for k in ("file present", "folder present", "switched-off present")):
                print(f"preview: the run ended with status {status}, or changed listed items",
                      file=sys.stderr)
                return 1
        elif status != 0 or left:
            print(f"{style}: the run ended with status {status}, leaving {len(left)} listed "
                  f"items", file=sys.stderr)
            return 1
        result = count_calls(lines, kinds, quote)
        failed = False
        for kind, (most, mean) in result.items():
            budget = BUDGETS[style][kind]
            verdict = "ok" if most <= budget else "OVER BUDGET"
            failed = failed or most > budget
            print(f"{style}: {kind}: at most {most}, mean {mean:.2f} calls a path "
                  f"(budget {budget}) {verdict}")
            mean_budget = MEAN_BUDGETS.get(style, {}).get(kind)
            if mean_budget is not None and count >= MEAN_FROM:
                if not names_as_listed(work):
                    print(f"{style}: {kind}: mean not checked: the folders' file system may find "
                          f"names its folders do not list")
                elif mean > mean_budget:
                    print(f"{style}: {kind}: mean {mean:.2f} OVER its budget {mean_budget}")
                    failed = True
                else:
                    print(f"{style}: {kind}: mean {mean:.2f} (budget {mean_budget}) ok")
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
