#!/bin/bash
# A large batch as a Slurm job array: each task converts one shard of the files on shared
# storage. SHARDS below is the number of shards, and the array has one task per shard. A task's
# shard is its array index modulo SHARDS, so the array may start at 0 or 1 (--array=0-3 or
# --array=1-4), and one shard runs again as itself (sbatch --array=2 deckcvt-array.sh). An
# array spanning more indexes than SHARDS would convert some shards twice at once: refused.
# Submit with: sbatch deckcvt-array.sh   (IN=... OUT=... sbatch deckcvt-array.sh for others;
# for 8 shards: SHARDS=8 sbatch --array=0-7 deckcvt-array.sh)
# Each task's output file gets a line per file and a summary; its exit status is deckcvt's:
# 0 clean, 1 some files failed, 2 refused, 3 cut short.
#SBATCH --job-name=deckcvt
#SBATCH --array=0-3
#SBATCH --cpus-per-task=2
#SBATCH --mem=8G
#SBATCH --output=deckcvt-%A_%a.out
set -euo pipefail
SHARDS=${SHARDS:-4}
IN=${IN:-/shared/decks/in}
OUT=${OUT:-/shared/decks/out}
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "SLURM_ARRAY_TASK_ID is not set: submit this script as a job array, with sbatch." >&2
    exit 2
fi
if (( SLURM_ARRAY_TASK_MAX - SLURM_ARRAY_TASK_MIN >= SHARDS )); then
    echo "The array's indexes $SLURM_ARRAY_TASK_MIN to $SLURM_ARRAY_TASK_MAX are more than the $SHARDS" \
         "shards, so two tasks would convert the same files: submit at most $SHARDS consecutive" \
         "indexes, or set SHARDS to the number of tasks." >&2
    exit 2
fi
shard=$((SLURM_ARRAY_TASK_ID % SHARDS))
# Every task gets its own office profiles, also on a shared home folder; removed at its end.
export XDG_CACHE_HOME=${TMPDIR:-/tmp}/slidewright-$SLURM_JOB_ID-$SLURM_ARRAY_TASK_ID
status=0
deckcvt "/P:Source=$IN/*.ppt?;Subdir=True;Target=$OUT/;IsOverwrite=skip;ThreadsCount=$SLURM_CPUS_PER_TASK;PureConsole=True;Shard=$shard/$SHARDS;LogFile=$OUT/run-$shard.log" ||
    status=$?
rm -rf "$XDG_CACHE_HOME"
exit "$status"
