#!/bin/bash
# A large batch as a Slurm job array: each task converts its share of the files on shared
# storage (Shard=auto/N reads SLURM_ARRAY_TASK_ID). Submit with: sbatch deckcvt-array.sh
#SBATCH --job-name=deckcvt
#SBATCH --array=0-3
#SBATCH --cpus-per-task=2
#SBATCH --mem=8G
#SBATCH --output=deckcvt-%A_%a.out
set -euo pipefail
IN=${IN:-/shared/decks/in}
OUT=${OUT:-/shared/decks/out}
# Every task gets its own office profiles, also on a shared home folder.
export XDG_CACHE_HOME=${TMPDIR:-/tmp}/slidewright-$SLURM_JOB_ID-$SLURM_ARRAY_TASK_ID
exec deckcvt "/P:Source=$IN/*.ppt?;Subdir=True;Target=$OUT/;IsOverwrite=skip;ThreadsCount=$SLURM_CPUS_PER_TASK;PureConsole=True;Shard=auto/$SLURM_ARRAY_TASK_COUNT;LogFile=$OUT/run-$SLURM_ARRAY_TASK_ID.log"
