#!/usr/bin/env python3
"""Compiles the C and C++ sources changed since a commit each on its own.

    compile_changed.py <build tree> [<commit>] [-j N]

A unity tree compiles a target's sources in batches, so a source that uses a
name without including its header still compiles there when an earlier source
of its batch included it; a tree configured file by file then fails. This
checks the sources changed since <commit> (default: $VALTORIA_CHANGED_SINCE,
else the twentieth first-parent commit before HEAD, or the oldest one there is)
and the working tree's own changes, each with its target's own compile command
from the tree's compile_commands.json, front end only (-fsyntax-only). The
tree must be built (generated headers and precompiled headers exist).
Sources that no target of the tree compiles (fuzz targets in a tree without
them, say) are left out.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".cc", ".c")
UNITY_INCLUDE = re.compile(r'^#include "(.+)"$')


def git(*args):
    return subprocess.run(["git", *args], check=True, capture_output=True, text=True).stdout


def base_commit(given):
    if given:
        return git("rev-parse", "--verify", given + "^{commit}").strip()
    # A shallow clone may hold fewer commits: take the oldest one there is.
    commits = git("rev-list", "--first-parent", "--max-count=21", "HEAD").split()
    return commits[-1]


def changed_sources(base, root):
    names = git("diff", "--name-only", "--diff-filter=d", base, "--").splitlines()
    return sorted({os.path.join(root, n) for n in names if n.endswith(SOURCE_SUFFIXES)})


def commands_by_source(build):
    """Each source's compile command; a unity batch's command serves each of its sources."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    by_source = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if "/Unity/unity_" in path:
            with open(path) as unity:
                for line in unity:
                    m = UNITY_INCLUDE.match(line.strip())
                    if m:
                        by_source.setdefault(os.path.normpath(m.group(1)), (entry, path))
        else:
            by_source.setdefault(path, (entry, path))
    return by_source


def syntax_only(entry, compiled, source):
    """The entry's command with its output, its dependency file and its input
    replaced: only the front end runs, on <source>."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    result = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MT", "-MF", "-MQ", "-c"):
            skip = True
            continue
        if arg in ("-MD", "-MMD") or arg == compiled or arg == entry["file"]:
            continue
        result.append(arg)
    return result + ["-fsyntax-only", source]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("commit", nargs="?", default=os.environ.get("VALTORIA_CHANGED_SINCE", ""))
    parser.add_argument("-j", type=int, default=os.cpu_count() or 1)
    options = parser.parse_args()

    root = git("rev-parse", "--show-toplevel").strip()
    build = os.path.abspath(options.build)
    base = base_commit(options.commit)
    commands = commands_by_source(build)
    sources = changed_sources(base, root)
    jobs = [(s, *commands[s]) for s in sources if s in commands]
    print(f"{len(jobs)} sources changed since {base[:12]} compiled on their own"
          f" ({len(sources) - len(jobs)} changed sources not in this tree)", flush=True)

    def run(job):
        source, entry, compiled = job
        done = subprocess.run(syntax_only(entry, compiled, source), cwd=entry["directory"],
                              capture_output=True, text=True)
        return source, done.returncode, done.stdout + done.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.j)) as pool:
        for source, status, output in pool.map(run, jobs):
            if status != 0:
                failed += 1
                print(f"FAILED: {os.path.relpath(source, root)}\n{output}", flush=True)
    if failed:
        print(f"{failed} of {len(jobs)} sources do not compile on their own", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
