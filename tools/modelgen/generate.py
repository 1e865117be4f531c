#!/usr/bin/python3
"""Regenerates every embedded model document, the golden files and the fidelity report.

    /usr/bin/python3 tools/modelgen/generate.py            # everything, full training
    /usr/bin/python3 tools/modelgen/generate.py --quick    # pipeline check in minutes
    options: --jobs N (parallel trainings, default 4), --only NAME[,NAME] (networks to
    (re)train), --more N (second-phase iterations, replacing the catalog's), --skip-train,
    --skip-report, --skip-goldens

Training resumes from tools/modelgen/checkpoints/ when interrupted; a network whose
document was written by a finished full run is not trained again unless named in --only.
Fonts are a separate step: tools/modelgen/fonts.py.
"""
import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

import catalog as K  # noqa: E402

MODELS = os.path.join(ROOT, "resources", "models")
GOLDEN = os.path.join(ROOT, "tests", "data", "golden")
REPORT = os.path.join(HERE, "fidelity_report.md")


def log(msg):
    print(time.strftime("%H:%M:%S"), msg, flush=True)


def is_finished(job, quick):
    """A document written by a completed run of the same mode; in full mode also through every
    phase the catalog lists (a document from before a newly added phase resumes its checkpoint)."""
    path = os.path.join(MODELS, job["name"] + ".json")
    if not os.path.exists(path):
        return False
    with open(path) as f:
        doc = json.load(f)
    info = doc.get("__metadata__", {}).get("training_info") or doc.get("training_info") or {}
    if info.get("mode", "").startswith("quick") != quick:
        return False
    return quick or info.get("iterations") == K.full_iterations(job)


def train_all(args):
    import data as D
    jobs = K.network_jobs()
    only = set(args.only.split(",")) if args.only else None
    todo = [j for j in jobs if (only is None and not is_finished(j, args.quick))
            or (only is not None and j["name"] in only)]
    # the pools are shared by several trainings: build them once, here
    for stage in sorted({j["stage"] for j in todo}):
        log(f"data pool {stage}")
        D.load_pool(stage, args.quick)
        D.load_validation(stage, "check", args.quick)
    # longest first, so the short ones fill the gaps at the end (an explicit --only list
    # keeps its order); seconds per iteration measured on one core
    per_iter = {("lstm", 32): 0.6, ("lstm", 64): 1.6, ("lstm", 96): 3.4,
                ("film", 8): 0.3, ("film", 16): 0.45, ("film", 24): 1.9}
    if only is None:
        todo.sort(key=lambda j: -j["iters"] * per_iter[(j["family"], j.get("hidden") or j["channels"])])
    else:
        order = args.only.split(",")
        todo.sort(key=lambda j: order.index(j["name"]))
    running = []
    os.makedirs(os.path.join(HERE, "work", "logs"), exist_ok=True)
    while todo or running:
        while todo and len(running) < args.jobs:
            j = todo.pop(0)
            cmd = [sys.executable, os.path.abspath(__file__), "--train-one", j["name"]]
            if args.quick:
                cmd.append("--quick")
            if args.more:
                cmd += ["--more", str(args.more)]
            logf = open(os.path.join(HERE, "work", "logs", j["name"] + ".log"), "a")
            log(f"start {j['name']}")
            running.append((j, subprocess.Popen(cmd, stdout=logf, stderr=subprocess.STDOUT), logf))
        time.sleep(2)
        for item in list(running):
            j, p, logf = item
            if p.poll() is not None:
                logf.close()
                running.remove(item)
                log(f"{'finished' if p.returncode == 0 else 'FAILED'} {j['name']} ({p.returncode})")
                if p.returncode != 0:
                    for _, other, _ in running:
                        other.terminate()
                    raise SystemExit(f"training {j['name']} failed; see work/logs/{j['name']}.log")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--only", default="")
    ap.add_argument("--more", type=int, default=0)
    ap.add_argument("--skip-train", action="store_true")
    ap.add_argument("--skip-report", action="store_true")
    ap.add_argument("--skip-goldens", action="store_true")
    ap.add_argument("--train-one", default="")
    args = ap.parse_args()

    if args.train_one:
        import train as T
        job = K.job_by_name(args.train_one)
        T.train(job, args.quick, MODELS, extra_iters=args.more, log=log)
        return

    import docs
    os.makedirs(MODELS, exist_ok=True)
    log("curve tables, expansion reference, filter fits")
    docs.write_static(MODELS)
    if not args.skip_train:
        train_all(args)
    if not args.skip_goldens:
        import goldens
        log("golden files")
        goldens.write_goldens(MODELS, GOLDEN)
    if not args.skip_report:
        import report
        log("fidelity report")
        report.write_report(MODELS, REPORT, args.quick, log=log)
    import validate
    errors = validate.validate(os.path.join(ROOT, "resources"), None if args.skip_goldens else GOLDEN)
    for e in errors:
        log("FAIL " + e)
    log("validation " + ("OK" if not errors else f"found {len(errors)} problems"))
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
