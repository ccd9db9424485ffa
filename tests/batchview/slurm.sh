#!/bin/bash
# batchview --slurm for real: a one-node Slurm cluster (munged, slurmctld,
# slurmd) configured in a temporary folder and started and stopped here,
# the array job and its gather submitted with the two commands batchview
# prints, and the cluster's poster and movie against a local run's, byte for
# byte. Skipped where the daemons are missing or cannot start.
#   slurm.sh BATCHVIEW TILEVIEW TRACEVIEW
set -u
batchview=$1 tileview=$2 traceview=$3
source "$(dirname "$0")/../support/shell.sh"
pid=
need_tools munged slurmctld slurmd sbatch squeue sinfo scontrol cmp
work=$(mktemp -d /tmp/batchview-slurm.XXXXXX)
daemons=()
stop() {
  local p
  for p in "${daemons[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${daemons[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop EXIT
fail() { echo "FAIL: $*" >&2; tail -n 20 "$work"/*.log >&2 2>/dev/null; exit 1; }
skip() { echo "SKIP: $*"; tail -n 5 "$work"/*.log 2>/dev/null; exit $skip_status; }

# munge: a key and a socket of our own.
mkdir -p "$work/munge" "$work/state" "$work/spool"
chmod 700 "$work/munge"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chmod 400 "$work/munge/munge.key"
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munged.log" \
  --seed-file="$work/munge/seed" >"$work/munged.out" 2>&1 || skip "munged cannot start"
for _ in $(seq 50); do [ -s "$work/munge/munged.pid" ] && break; sleep 0.1; done
[ -s "$work/munge/munged.pid" ] || skip "munged did not start"
daemons+=("$(cat "$work/munge/munged.pid")")

# Ports of our own, apart from any cluster this machine runs.
port=$((20000 + RANDOM % 20000))
cpus=$(nproc)
memory=$(($(sed -n "s/^MemTotal: *\([0-9]*\) kB/\1/p" /proc/meminfo) / 1024 / 2))
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=batchview
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
MpiDefault=none
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
NodeName=batchnode NodeAddr=127.0.0.1 NodeHostname=$(hostname) CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=batch Nodes=batchnode Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -i >"$work/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D -N batchnode >"$work/slurmd.out" 2>&1 &
daemons+=($!)
idle() { sinfo -h -n batchnode -o %t 2>/dev/null | grep -qE '^(idle|mix)'; }
for _ in $(seq 150); do idle && break; sleep 0.2; done
idle || skip "the one-node cluster did not come up (sinfo: $(sinfo -h 2>&1 | head -1))"

# wait_job ID: until the job has left the queue, then its state.
wait_job() {
  local n
  for n in $(seq 600); do
    [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  fail "job $1 did not finish in two minutes: $(squeue -j "$1" 2>&1)"
}
submit_and_wait() {
  local units gather
  units=$(sbatch --parsable "$1/units.sbatch") || fail "sbatch units.sbatch"
  gather=$(sbatch --parsable --dependency=afterok:"$units" "$1/gather.sbatch") || fail "sbatch gather.sbatch"
  wait_job "$units"
  wait_job "$gather"
}
# submit_printed PLAN_LOG: the two commands batchview printed, run by sh as
# a person pastes them; sets units and gather to their job ids.
submit_printed() {
  local ids
  ids=$(sed -n 's/^  //p' "$1" | sed '2s/^sbatch /sbatch --parsable /' | { cat; echo 'echo "$jobid"'; } | sh) ||
    fail "the printed commands: $ids"
  gather=$(echo "$ids" | sed -n 1p) units=$(echo "$ids" | sed -n 2p)
  [ -n "$units" ] && [ -n "$gather" ] || fail "the printed commands gave no job ids: $ids"
}

# A poster of tileview (units on several processors) and a traceview movie.
poster=(poster -s 1280x960 -- "$tileview" -i 3000 -- -0.75 -0.73 0.1 0.115)
movie=(movie -f 2 -- "$traceview" -i 400 -- -1 0 -0.375 0.375)
"$batchview" "${poster[@]:0:3}" -o "$work/local-poster" "${poster[@]:3}" >/dev/null 2>"$work/local.log" ||
  fail "the local poster"
"$batchview" "${movie[@]:0:3}" -o "$work/local-movie" "${movie[@]:3}" >/dev/null 2>"$work/local.log" ||
  fail "the local movie"
"$batchview" "${poster[@]:0:3}" --slurm -j 3 -o "$work/cluster-poster" "${poster[@]:3}" >/dev/null \
  2>"$work/plan.log" || fail "batchview --slurm (poster)"
grep -q 'sbatch --parsable' "$work/plan.log" || fail "batchview --slurm printed no commands"
submit_and_wait "$work/cluster-poster"
cmp "$work/local-poster/poster.png" "$work/cluster-poster/poster.png" || fail "the posters differ"
grep -q 'VPC_CPUS' "$work/cluster-poster/units.sbatch" || fail "the array job sets no VPC_CPUS"

# The movie in a folder whose name a shell or Slurm would act on, through
# the printed commands; its second unit is cancelled while it runs (a
# traceview that waits for it), the gather names it, and the same two
# commands again finish the batch.
hostile="$work/cluster movie 'q' \"d\" \$HOME %a %%"
mkdir "$work/slow-viewer"
cat >"$work/slow-viewer/traceview" <<SLOW
#!/bin/sh
case "\$VPC_FRAMES" in */000001) [ -e "$work/slow" ] && sleep 120 ;; esac
exec "$traceview" "\$@"
SLOW
chmod +x "$work/slow-viewer/traceview"
touch "$work/slow"
"$batchview" movie -f 2 --slurm --time 5 --mem 256 -o "$hostile" -- "$work/slow-viewer/traceview" \
  "${movie[@]:5}" >/dev/null 2>"$work/plan.log" || fail "batchview --slurm (movie)"
submit_printed "$work/plan.log"
for _ in $(seq 300); do
  [ "$(squeue -h -j "${units}_1" -o %T 2>/dev/null)" = RUNNING ] && break
  sleep 0.2
done
[ "$(squeue -h -j "${units}_1" -o %T 2>/dev/null)" = RUNNING ] || fail "array index 1 never ran"
sleep 0.5
scancel "${units}_1" || fail "scancel ${units}_1"
wait_job "$units"
wait_job "$gather"
grep -q "unit 1 is not done: $hostile/units/000001/traceview-000.png: missing; its log $hostile/units/000001/batchview.log, $hostile/slurm/unit-1.out" \
  "$hostile/slurm/gather.out" || fail "the gather did not name the cancelled unit: $(cat "$hostile/slurm/gather.out")"
[ ! -e "$hostile/frames/frame-000001.png" ] || fail "a frame of the cancelled unit"
rm "$work/slow"
submit_printed "$work/plan.log"
wait_job "$units"
wait_job "$gather"
for f in "$work"/local-movie/frames/*.png; do
  cmp "$f" "$hostile/frames/$(basename "$f")" || fail "frame $(basename "$f") differs"
done
[ "$(ls "$hostile/frames" | wc -l)" -eq 5 ] || fail "not 5 frames from the cluster"
if command -v ffmpeg >/dev/null; then
  [ -s "$hostile/movie.mp4" ] || fail "the cluster's gather encoded no movie"
fi
echo "the cluster's poster and 5 frames equal the local run's, byte for byte, one unit cancelled and resubmitted"
