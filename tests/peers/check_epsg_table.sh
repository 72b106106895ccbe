#!/usr/bin/env bash
# check_epsg_table.sh SOURCE_DIR WORK_DIR: regenerates the EPSG
# transformation table from the installed proj.db and compares it with the
# committed data/epsg-transformations.csv byte for byte. Exit 77 (skipped)
# when proj-data or a Python 3 is missing.
set -euo pipefail
source_dir=$1
work_dir=$2
db=/usr/share/proj/proj.db
if [[ ! -f $db ]]; then
  echo "skipped: $db not found (Debian package proj-data)"
  exit 77
fi
python=/usr/bin/python3
[[ -x $python ]] || python=$(command -v python3 || true)
if [[ -z $python ]]; then
  echo "skipped: no python3"
  exit 77
fi
generated=$work_dir/epsg-transformations.csv
"$python" "$source_dir/scripts/epsg-transformations.py" --db "$db" \
  -o "$generated" 2>"$work_dir/epsg-transformations.log"
if ! cmp "$generated" "$source_dir/data/epsg-transformations.csv"; then
  echo "data/epsg-transformations.csv differs from the table made from $db:"
  diff "$source_dir/data/epsg-transformations.csv" "$generated" | head -20
  echo "run scripts/epsg-transformations.py to regenerate it"
  exit 1
fi
echo "identical: $(wc -l <"$generated") lines from $db"
