#!/usr/bin/env bash
# Cold compile of a generated report against pdflatex and lualatex.
#
# The report (an outline, then N sections, each with a heading, a
# subheading, nine paragraphs with a footnote each, a nested list, a numbered
# equation and a table in a figure) is written once as Quorel and once as
# LaTeX, at 9, 35 and 140 sections. Each round runs, back to back, one cold
# `tools/quorel-compile` (a fresh process: start-up, font scan, every layout
# pass and the export), `pdflatex` twice and `lualatex` twice (two runs, as
# the outline needs); the ratios are taken within a round and the medians of
# the rounds reported, so that load on a shared machine shifts both sides of
# a pair alike. LaTeX columns are left out when the program is absent.
#
# Usage: bench/compile_vs_latex.sh [rounds (default 5)] [sections ...]
# Environment: QUOREL_COMPILE (the program; default tools/quorel-compile),
# BENCH_KEEP (a folder to keep the sources and PDFs in), BENCH_ENGINES (the
# LaTeX engines to compare with; default "pdflatex lualatex").
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-5}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(9 35 140)
compiler="${QUOREL_COMPILE:-$root/tools/quorel-compile}"
work="${BENCH_KEEP:-$(mktemp -d)}"
mkdir -p "$work"
[ -n "${BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }

# The same filler text on both sides: LaTeX has no lorem ipsum built in. Each
# paragraph's words are drawn by a linear congruential generator seeded with
# the paragraph's number, so that no two paragraphs share their text (a
# filler that repeated would flatter every cache of shaped or broken text)
# and every run writes the same report.
filler() {
  local words=(lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor
    incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud exercitation
    ullamco laboris nisi aliquip ex ea commodo consequat duis aute irure in reprehenderit
    voluptate velit esse cillum fugiat nulla pariatur excepteur sint occaecat cupidatat non
    proident sunt culpa qui officia deserunt mollit anim id est laborum)
  local n=$1 state=$(($2 + 1)) out="" i
  for ((i = 0; i < n; ++i)); do
    state=$(((state * 1103515245 + 12345) % 2147483648))
    out+="${words[$(((state >> 16) % ${#words[@]}))]} "
  done
  printf '%s' "${out% }."
}

write_quorel() {
  local sections=$1 file=$2 s p
  {
    printf '#set document(title: [Tides])\n#set text(lang: "en")\n'
    printf '#set page(numbering: "1")\n#set heading(numbering: "1.1")\n'
    printf '#set math.equation(numbering: "(1)")\n#outline()\n'
    for ((s = 0; s < sections; ++s)); do
      printf '= Section %d\n== Background of %d\n' "$s" "$s"
      for ((p = 0; p < 9; ++p)); do
        printf 'The *tide* rises _and_ falls %d.%d#footnote[A note on the tide of section %d.] %s\n\n' \
          "$s" "$p" "$s" "$(filler 155 $((s * 9 + p)))"
      done
      printf -- '- first point of %d\n- second point\n  - a nested one\n\n' "$s"
      printf '$ h_%d = a sin(omega t) + %d $\n\n' "$s" "$s"
      printf '#figure(table(columns: 3, table.header[Port][Range][Time], [Kiel], [%d m], [12 h], [Hamburg], [3.6 m], [6 h]), caption: [Ranges of %d])\n\n' "$s" "$s"
    done
  } >"$file"
}

write_latex() {
  local sections=$1 file=$2 s p
  {
    printf '\\documentclass{article}\n\\usepackage{amsmath}\n\\title{Tides}\\date{}\n'
    printf '\\begin{document}\n\\tableofcontents\n'
    for ((s = 0; s < sections; ++s)); do
      printf '\\section{Section %d}\n\\subsection{Background of %d}\n' "$s" "$s"
      for ((p = 0; p < 9; ++p)); do
        printf 'The \\textbf{tide} rises \\emph{and} falls %d.%d\\footnote{A note on the tide of section %d.} %s\n\n' \
          "$s" "$p" "$s" "$(filler 155 $((s * 9 + p)))"
      done
      printf '\\begin{itemize}\\item first point of %d\\item second point\n' "$s"
      printf '\\begin{itemize}\\item a nested one\\end{itemize}\\end{itemize}\n'
      printf '\\begin{equation} h_{%d} = a \\sin(\\omega t) + %d \\end{equation}\n' "$s" "$s"
      printf '\\begin{figure}[h]\\centering\\begin{tabular}{lll}Port & Range & Time\\\\\\hline\n'
      printf 'Kiel & %d m & 12 h\\\\ Hamburg & 3.6 m & 6 h\\end{tabular}\\caption{Ranges of %d}\\end{figure}\n\n' "$s" "$s"
    done
    printf '\\end{document}\n'
  } >"$file"
}

now() { date +%s.%N; }

# Seconds of one command's wall time; its peak resident size in KiB is left in $work/time.txt.
timed() {
  local start end
  start=$(now)
  /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >/dev/null 2>&1 || {
    echo "failed: $*" >&2
    exit 1
  }
  end=$(now)
  echo "$end - $start" | bc -l
}

# Two runs of a LaTeX engine in the report's folder (the outline needs the second).
latex_twice='cd "$1" && "$0" -interaction=batchmode -halt-on-error report.tex &&
  "$0" -interaction=batchmode -halt-on-error report.tex'

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

engines=()
for engine in ${BENCH_ENGINES:-pdflatex lualatex}; do have "$engine" && engines+=("$engine"); done

printf '%-9s %6s %10s %10s' sections pages "quorel s" "peak MiB"
for engine in "${engines[@]}"; do printf ' %10s %8s' "$engine s" "ratio"; done
printf '\n'
for sections in "${sizes[@]}"; do
  dir="$work/report-$sections"
  mkdir -p "$dir"
  write_quorel "$sections" "$dir/report.qrl"
  write_latex "$sections" "$dir/report.tex"
  "$compiler" "$dir/report.qrl" -o "$dir/quorel.pdf" >/dev/null # builds the program if needed; warms the disk cache
  pages=$(pdfinfo "$dir/quorel.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  : >"$dir/quorel.txt"
  : >"$dir/peak.txt"
  for engine in "${engines[@]}"; do : >"$dir/$engine.txt"; : >"$dir/$engine-s.txt"; done
  for ((r = 0; r < rounds; ++r)); do
    q=$(timed "$compiler" "$dir/report.qrl" -o "$dir/quorel.pdf")
    echo "$q" >>"$dir/quorel.txt"
    tail -n 1 "$work/time.txt" >>"$dir/peak.txt"
    for engine in "${engines[@]}"; do
      l=$(timed bash -c "$latex_twice" "$engine" "$dir")
      echo "$q / $l" | bc -l >>"$dir/$engine.txt"
      echo "$l" >>"$dir/$engine-s.txt"
    done
  done
  printf '%-9s %6s %10.3f %10.1f' "$sections" "${pages:-?}" "$(median <"$dir/quorel.txt")" \
    "$(median <"$dir/peak.txt" | awk '{ print $1 / 1024 }')"
  for engine in "${engines[@]}"; do
    printf ' %10.3f %8.3f' "$(median <"$dir/$engine-s.txt")" "$(median <"$dir/$engine.txt")"
  done
  printf '\n'
done
[ ${#engines[@]} -gt 0 ] || echo "(no LaTeX engine found: the LaTeX columns are left out)"
