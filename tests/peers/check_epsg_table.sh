#!/usr/bin/env bash
# check_epsg_table.sh SOURCE_DIR WORK_DIR: regenerates the EPSG
# transformation table and its ellipsoid table from the installed proj.db
# and compares them with the committed data/epsg-transformations.csv and
# data/epsg-ellipsoids.csv byte for byte. Exit 77 (skipped)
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
ellipsoids=$work_dir/epsg-ellipsoids.csv
"$python" "$source_dir/scripts/epsg-transformations.py" --db "$db" \
  -o "$generated" --ellipsoids "$ellipsoids" \
  2>"$work_dir/epsg-transformations.log"
for made in "$generated" "$ellipsoids"; do
  kept=$source_dir/data/${made##*/}
  if ! cmp "$made" "$kept"; then
    echo "data/${made##*/} differs from the table made from $db:"
    diff "$kept" "$made" | head -20
    echo "run scripts/epsg-transformations.py to regenerate it"
    exit 1
  fi
  echo "identical: $(wc -l <"$made") lines of ${made##*/} from $db"
done
