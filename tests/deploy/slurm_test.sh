#!/usr/bin/env bash
# The shipped Slurm array script on a real scheduler: a single-node cluster (Debian's slurm-wlm
# and munge, installed when missing, started here and stopped at the end) runs
# deploy/slurm/deckcvt-array.sh over a small batch with one damaged deck. Every file is converted
# exactly once, the task holding the damaged deck ends FAILED with status 1 while the others
# complete, every task's output file holds its per-file lines, and the array submitted again,
# numbered from 1 this time, converts nothing again. Before that, the script's choice of shard
# is checked without a scheduler.
# Usage: slurm_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
script=$source/deploy/slurm/deckcvt-array.sh
scratch=$(mktemp -d)
pids=()
stop_cluster() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$scratch"
}
trap stop_cluster EXIT
passed=0 failed=0
check() { # check NAME COMMAND...: runs a check and counts it
    local name=$1; shift
    local output
    if output=$("$@" 2>&1); then
        echo "[ OK ] $name"; passed=$((passed + 1))
    else
        echo "[FAIL] $name"; echo "$output" | sed 's/^/       /'; failed=$((failed + 1))
    fi
}
finish() { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit; }

# ---- The shard a task converts, by its array's indexes (a stand-in deckcvt prints its options)
mkdir -p "$scratch/fake"
printf '#!/bin/sh\necho "$1"\nexit 1\n' >"$scratch/fake/deckcvt" && chmod +x "$scratch/fake/deckcvt"
shard_of_task() { # shard_of_task MIN MAX ID EXPECTED: EXPECTED is "I/N" or "refused"
    local output status
    output=$(env PATH="$scratch/fake:$PATH" TMPDIR="$scratch" SLURM_JOB_ID=7 SLURM_CPUS_PER_TASK=1 \
        SLURM_ARRAY_TASK_MIN=$1 SLURM_ARRAY_TASK_MAX=$2 SLURM_ARRAY_TASK_ID=$3 bash "$script" 2>&1)
    status=$?
    if [ "$4" = refused ]; then
        [ $status -eq 2 ] && [[ $output == *"two tasks would convert the same files"* ]] ||
            { echo "array $1-$2, task $3: status $status: $output"; return 1; }
    else
        [ $status -eq 1 ] && [[ $output == *";Shard=$4;"* ]] ||
            { echo "array $1-$2, task $3: status $status, not the fake's 1, or not Shard=$4: $output"; return 1; }
        [ ! -e "$scratch/slidewright-7-$3" ] || { echo "the task's office profiles were left behind"; return 1; }
    fi
}
shards_by_index() {
    local row
    while read -r row; do
        [ -n "$row" ] && { shard_of_task $row || return 1; }
    done <<'END'
0 3 0 0/4
0 3 3 3/4
1 4 1 1/4
1 4 4 0/4
2 2 2 2/4
4 4 4 0/4
0 7 5 refused
3 7 7 refused
END
}
check "a task's shard is its index modulo the shards; an array wider than the shards is refused" shards_by_index
outside_slurm_refused() {
    local output
    output=$(env -u SLURM_ARRAY_TASK_ID PATH="$scratch/fake:$PATH" bash "$script" 2>&1)
    [ $? -eq 2 ] && [[ $output == *"submit this script as a job array"* ]] || { echo "$output"; return 1; }
}
check "the script run outside a job array says how to submit it" outside_slurm_refused

# ---- A single-node cluster
skipped() { echo "SKIPPED: $1"; finish; }
if ! command -v slurmctld >/dev/null || ! command -v munged >/dev/null; then
    [ "$(id -u)" -eq 0 ] || skipped "slurm-wlm and munge are not installed, and installing them needs root"
    install_cluster() { DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends slurm-wlm munge; }
    # A fresh machine may have no package lists yet.
    { install_cluster || { apt-get update && install_cluster; }; } >"$scratch/apt.log" 2>&1 ||
        skipped "slurm-wlm and munge could not be installed: $(tail -n 1 "$scratch/apt.log")"
fi
[ "$(id -u)" -eq 0 ] || skipped "starting Slurm's daemons needs root"

free_port() { # a TCP port nothing listens on
    local port
    for port in $(seq "$1" $(($1 + 200))); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}
ctld_port=$(free_port 46817)
slurmd_port=$(free_port $((ctld_port + 1)))
node=$(slurmd -C | sed -n 's/^NodeName=\([^ ]*\) .*/\1/p')
cpus=$(slurmd -C | sed -n 's/.* CPUs=\([0-9]*\) .*/\1/p')
memory=$(slurmd -C | sed -n 's/.* RealMemory=\([0-9]*\).*/\1/p')
cluster=$scratch/cluster
mkdir -p "$cluster/state" "$cluster/spool" && chmod 700 "$cluster"
head -c 1024 /dev/urandom >"$cluster/munge.key" && chmod 400 "$cluster/munge.key"
munged --foreground --force --socket="$cluster/munge.sock" --key-file="$cluster/munge.key" \
    --pid-file="$cluster/munged.pid" --log-file="$cluster/munged.log" --seed-file="$cluster/munged.seed" \
    >/dev/null 2>&1 &
pids+=($!)
export SLURM_CONF=$cluster/slurm.conf
cat >"$SLURM_CONF" <<END
ClusterName=deckcvt-test
SlurmctldHost=$node
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$cluster/munge.sock
CredType=cred/munge
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
MinJobAge=3600
NodeName=$node CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
END
slurmctld -D -i >/dev/null 2>&1 &
pids+=($!)
slurmd -D >/dev/null 2>&1 &
pids+=($!)
# Wait until the node takes jobs (the daemons start in a few seconds; slurmd retries munge).
for _ in $(seq 120); do
    [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
    sleep 0.5
done
[ "$(sinfo -h -o %T 2>/dev/null)" = idle ] ||
    skipped "the single-node Slurm cluster did not start: $(tail -n 2 "$cluster/slurmctld.log" "$cluster/slurmd.log" 2>/dev/null)"

# ---- The batch: decks made from the samples, one damaged
in=$scratch/in out=$scratch/out runs=$scratch/runs
mkdir -p "$in/sub" "$out" "$runs/first" "$runs/again"
for name in alpha beta gamma "with blank"; do cp "$source/samples/team-onboarding.ppt" "$in/$name.ppt"; done
for name in delta sub/epsilon; do cp "$source/samples/quarterly-review.pptx" "$in/$name.pptx"; done
head -c 3000 "$source/samples/team-onboarding.ppt" >"$in/damaged.ppt"
sources=$(cd "$in" && find . -type f | sed 's|^\./||' | sort)

submit() { # submit FOLDER ARRAY: runs the array to its end; prints its job id
    local job
    job=$(cd "$1" && env PATH="$build/bin:$PATH" IN="$in" OUT="$out" \
        sbatch --parsable --wait --array="$2" --cpus-per-task=1 --mem=512M "$script" 2>"$1/sbatch.err")
    echo "${job%%;*}"
}
task_state() { # task_state JOB TASK: "STATE EXITCODE"
    scontrol -o show job "$1_$2" | sed -n 's/.*JobState=\([A-Z]*\) .*ExitCode=\([0-9:]*\) .*/\1 \2/p'
}
target_of() { case $1 in *.ppt) echo "${1%.ppt}.pptx" ;; *) echo "${1%.pptx}.ppt" ;; esac; }

first=$(submit "$runs/first" 0-3)
each_file_converted_once() {
    local file lines
    cat "$runs/first"/*.out >"$runs/first.all"
    while read -r file; do
        lines=$(grep -c -F "] => $in/$file => " "$runs/first.all")
        [ "$lines" -eq 1 ] || { echo "$file has $lines lines"; return 1; }
        [ "$file" = damaged.ppt ] && continue
        grep -q -F "[Success] => $in/$file => $out/$(target_of "$file")" "$runs/first.all" &&
            [ -s "$out/$(target_of "$file")" ] || { echo "$file was not converted"; return 1; }
    done <<<"$sources"
    [ "$(ls "$runs/first"/*.out | wc -l)" -eq 4 ] || { echo "not 4 output files"; return 1; }
    for file in "$runs/first"/*.out; do
        grep -q '^Found ' "$file" || { echo "$file has no summary"; return 1; }
    done
}
check "the array converts every file exactly once; each task's output has its lines" each_file_converted_once

task_states() { # task_states JOB FOLDER FIRST...: the damaged deck's task FAILED 1, the rest COMPLETED
    local job=$1 folder=$2 task failing
    shift 2
    failing=$(grep -l -F "[Failure] => $in/damaged.ppt" "$folder"/*.out | sed -n 's/.*_\([0-9]*\)\.out$/\1/p')
    [ -n "$failing" ] || { echo "no task reports the damaged deck"; return 1; }
    for task in "$@"; do
        if [ "$task" = "$failing" ]; then
            [ "$(task_state "$job" "$task")" = "FAILED 1:0" ] || { echo "task $task: $(task_state "$job" "$task")"; return 1; }
        else
            [ "$(task_state "$job" "$task")" = "COMPLETED 0:0" ] || { echo "task $task: $(task_state "$job" "$task")"; return 1; }
        fi
    done
}
check "the task with the damaged deck ends FAILED with status 1, the others COMPLETED" task_states "$first" "$runs/first" 0 1 2 3

snapshot() { (cd "$out" && find . -type f ! -name '*.log' -printf '%p %i %T@\n' | sort); }
before=$(snapshot)
again=$(submit "$runs/again" 1-4)
nothing_redone() {
    [ "$(snapshot)" = "$before" ] || { echo "targets changed:"; diff <(echo "$before") <(snapshot); return 1; }
    # A file passed over has an empty result.
    if cat "$runs/again"/*.out | grep -F '[Success]' | grep -v ' => $'; then
        echo "files converted again"; return 1
    fi
    task_states "$again" "$runs/again" 1 2 3 4
}
check "the array submitted again, numbered from 1, redoes nothing" nothing_redone

finish
