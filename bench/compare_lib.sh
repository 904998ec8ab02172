# Shared by the benchmarks that compare vantoro-cli with the ffmpeg command line.
# Expects: $cli, $work, $runs, $results, and the arrays ff_opts / ff_ext keyed
# by preset number (the ffmpeg options a preset gives, and the output extension).

peak_kb() {  # peak resident memory of a command, in KiB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

table_header() {
  echo "| case | vantoro-cli median s | ffmpeg median s | time ratio | CPU time ratio | vantoro-cli peak MiB | ffmpeg peak MiB | memory ratio |" > "$results"
  echo "| --- | --- | --- | --- | --- | --- | --- | --- |" >> "$results"
}

# One line of the table: NAME INPUT PRESET. Wall time is hyperfine's median of
# the two commands run in turn; CPU time (user + system, hyperfine's mean) is
# steadier on a busy machine; peak memory from GNU time.
compare() {
  local name=$1 input=$2 preset=$3
  local ours="$cli convert --preset $preset --threads 1 --out $work/out --overwrite $input"
  local theirs="ffmpeg -v error -y -threads 0 -i $input ${ff_opts[$preset]} $work/ff/out.${ff_ext[$preset]}"
  hyperfine -N -w 1 -r "$runs" --export-json "$work/h.json" "$ours" "$theirs" > /dev/null
  local t_ours t_theirs c_ours c_theirs m_ours m_theirs
  read -r t_ours t_theirs c_ours c_theirs < <(python3 -c "import json;r=json.load(open('$work/h.json'))['results'];print(r[0]['median'],r[1]['median'],r[0]['user']+r[0]['system'],r[1]['user']+r[1]['system'])")
  m_ours=$(peak_kb $ours)
  m_theirs=$(peak_kb $theirs)
  python3 -c "print('| $name | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f | %.2f |' % ($t_ours, $t_theirs, $t_ours/$t_theirs, $c_ours/$c_theirs, $m_ours/1024, $m_theirs/1024, $m_ours/$m_theirs))" >> "$results"
}
