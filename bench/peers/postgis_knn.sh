#!/usr/bin/env bash
# Times PostGIS's KNN join, the peer of `pointtool nearest --batch`, on files like the batch
# bench's: RECORDS records and QUERIES queries, uniform in lon [100, 130), lat [20, 50),
# "lon,lat,自定义名称N" lines ending in CR LF, from fixed seeds. It runs
#
#   SELECT q.id, r.id, q.geom <-> r.geom FROM queries q CROSS JOIN LATERAL
#     (SELECT id, geom FROM records ORDER BY q.geom <-> records.geom LIMIT k) r
#
# for k = 1 and k = 10 on the plane (geometry, degrees) and for k = 1 on geography, whose <->
# orders and measures on the sphere (not the spheroid), each with its GiST index, the rows
# thrown away by COPY ... TO '/dev/null'. Parallel workers are allowed up to the core count,
# but PostgreSQL 15 runs that form's searches in the leader alone, so each join is also timed
# with the search inside a PARALLEL SAFE function, whose calls do run in the workers.
# Then, if build/release/bin/pointtool exists, it times the batch on the same files, so that
# both stand in one run.
#
#   bench/peers/postgis_knn.sh        (RECORDS=N QUERIES=N in the environment change the sizes)
#
# Each join is first timed on the first 100,000 queries; the whole file is run only when that,
# scaled linearly, stays under LIMIT_S seconds (600), else the 100,000 figure is printed with
# its linear scaling. The server is a throwaway cluster in a temporary folder, reached only
# through a Unix socket there, and is stopped and removed at the end. As root, the server runs
# as the postgres user.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

RECORDS=${RECORDS:-1000000}
QUERIES=${QUERIES:-1000000}
LIMIT_S=${LIMIT_S:-600}
PROBE=100000
PORT=54329
PGBIN=/usr/lib/postgresql/15/bin

ensure_packages postgresql postgresql-15-postgis-3 python3

cores=$(nproc)
work=$(mktemp -d)
# The server's commands run in its folder, which the postgres user can enter.
server=(env -C "$work")
if [ "$(id -u)" -eq 0 ]; then
  server=(runuser -u postgres -- env -C "$work")
  chown postgres: "$work"
fi

cleanup() {
  if [ -f "$work/data/postmaster.pid" ]; then
    "${server[@]}" "$PGBIN/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
sql() { "${server[@]}" "$PGBIN/psql" -h "$work" -p "$PORT" -d knn -X -q -v ON_ERROR_STOP=1 "$@"; }

echo "cores (nproc): $cores"

# The files, written the way the batch bench writes them but with Python's Mersenne Twister:
# seed 1 for the records, 2 for the queries; the numbers in shortest round-trip form.
start=$(now)
python3 - "$work" "$RECORDS" "$QUERIES" <<'EOF'
import random, sys
folder, records, queries = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for name, lines, seed in (("records.txt", records, 1), ("queries.txt", queries, 2)):
    engine = random.Random(seed)
    with open(f"{folder}/{name}", "w", encoding="utf-8", newline="") as out:
        out.writelines(f"{engine.uniform(100, 130)!r},{engine.uniform(20, 50)!r},自定义名称{i}\r\n"
                       for i in range(1, lines + 1))
EOF
[ "$(id -u)" -eq 0 ] && chown postgres: "$work"/*.txt
echo "files: $RECORDS records, $QUERIES queries: $(since "$start") s"

# The cluster. fsync and the like are off because it is thrown away; they do not touch the
# reads of the joins.
start=$(now)
"${server[@]}" "$PGBIN/initdb" -D "$work/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
cat >>"$work/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$work'
port = $PORT
shared_buffers = 2GB
maintenance_work_mem = 1GB
max_worker_processes = $((cores + 8))
max_parallel_workers = $cores
max_parallel_workers_per_gather = $cores
jit = off
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
"${server[@]}" "$PGBIN/pg_ctl" -D "$work/data" -l "$work/server.log" -w start >/dev/null
"${server[@]}" "$PGBIN/createdb" -h "$work" -p "$PORT" -U postgres knn
export PGUSER=postgres
sql -c "CREATE EXTENSION postgis"
echo "cluster: $(since "$start") s"
sql -Atc "SELECT version()"
sql -Atc "SELECT 'PostGIS ' || postgis_lib_version() || ' (GEOS ' || postgis_geos_version() || ')'"
echo "settings: $(sql -Atc "SELECT string_agg(name || '=' || current_setting(name), ' ')
  FROM pg_settings WHERE name IN ('shared_buffers', 'work_mem', 'max_worker_processes',
  'max_parallel_workers', 'max_parallel_workers_per_gather', 'jit', 'parallel_setup_cost',
  'parallel_tuple_cost')")"

# The tables: the id is the line number (the identity takes the file's order), the points
# generated from the two numbers, once as geometry and once as geography.
start=$(now)
for table in records queries; do
  sql -c "CREATE TABLE $table (
    id bigint GENERATED ALWAYS AS IDENTITY, lon float8, lat float8, name text,
    geom geometry(Point, 4326) GENERATED ALWAYS AS (ST_SetSRID(ST_MakePoint(lon, lat), 4326)) STORED,
    geog geography(Point, 4326)
      GENERATED ALWAYS AS (ST_SetSRID(ST_MakePoint(lon, lat), 4326)::geography) STORED)"
  sql -c "COPY $table (lon, lat, name) FROM '$work/$table.txt' WITH (FORMAT csv)"
done
echo "COPY: $(since "$start") s"
start=$(now)
sql -c "CREATE INDEX ON records USING gist (geom)"
sql -c "CREATE INDEX ON queries USING gist (geom)"
echo "GiST on geometry: $(since "$start") s"
start=$(now)
sql -c "CREATE INDEX ON records USING gist (geog)"
echo "GiST on geography: $(since "$start") s"
start=$(now)
sql -c "CREATE TABLE queries_probe AS SELECT * FROM queries WHERE id <= $PROBE"
# The planner gives a table of this size a few workers; it may use every core.
for table in queries queries_probe; do
  sql -c "ALTER TABLE $table SET (parallel_workers = $cores)"
done
sql -c "VACUUM ANALYZE"
echo "ANALYZE: $(since "$start") s"

# PostgreSQL 15 keeps a LATERAL subquery with a LIMIT out of the parallel workers: they only
# scan the queries, and the leader runs every KNN search. The same search inside a PARALLEL SAFE
# PL/pgSQL function is opaque to that rule and runs in the workers; the planner then costs the
# function's rescans as nearly free, so that form runs with the Gather's costs set to 0.
for type in geometry geography; do
  column=$([ "$type" = geometry ] && echo geom || echo geog)
  sql -c "CREATE FUNCTION knn_$column(point $type, k int) RETURNS TABLE (id bigint, d float8)
    LANGUAGE plpgsql STABLE PARALLEL SAFE AS \$\$
    BEGIN
      RETURN QUERY SELECT r.id, point <-> r.$column FROM records r
        ORDER BY point <-> r.$column LIMIT k;
    END \$\$"
done

# The join of form $1 (lateral or function) over the queries of table $2, on column $3, k = $4.
join_sql() {
  local form=$1 table=$2 column=$3 k=$4
  if [ "$form" = lateral ]; then
    echo "SELECT q.id, r.id, q.$column <-> r.$column FROM $table q CROSS JOIN LATERAL
      (SELECT id, $column FROM records ORDER BY q.$column <-> records.$column LIMIT $k) r"
  else
    echo "SELECT q.id, n.id, n.d FROM $table q CROSS JOIN LATERAL knn_$column(q.$column, $k) n"
  fi
}
session() {
  [ "$1" = lateral ] && return
  echo "SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0;"
}

# Runs join_sql "$@", the rows thrown away; prints its seconds and the most parallel workers
# seen running at once.
run_join() {
  local most=0 seen started copy
  started=$(now)
  sql -c "$(session "$1") COPY ($(join_sql "$@")) TO '/dev/null'" &
  copy=$!
  while kill -0 "$copy" 2>/dev/null; do
    seen=$(sql -Atc "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'parallel worker'")
    [ "$seen" -gt "$most" ] && most=$seen
    sleep 0.5
  done
  wait "$copy"
  echo "$(since "$started") $most"
}

# Where the plan of join_sql "$@" does the KNN search: in the workers, or in the leader above
# its Gather.
planned() {
  local plan
  plan=$(sql -At -c "$(session "$1") EXPLAIN $(join_sql "$@")")
  if ! grep -q Gather <<<"$plan"; then
    echo "no parallel plan"
  elif grep -q "^Gather" <<<"$plan" && ! grep -q SubPlan <<<"$plan"; then
    echo "$(grep -o 'Workers Planned: [0-9]*' <<<"$plan"), searches in the workers"
  else
    echo "$(grep -o 'Workers Planned: [0-9]*' <<<"$plan") for the scan of the queries only"
  fi
}

for variant in "geom 1 plane" "geom 10 plane" "geog 1 geography (sphere)"; do
  read -r column k label <<<"$variant"
  for form in lateral function; do
    read -r probe_s probe_workers <<<"$(run_join "$form" queries_probe "$column" "$k")"
    probe_n=$((QUERIES < PROBE ? QUERIES : PROBE))
    estimate=$(awk -v s="$probe_s" -v p="$probe_n" -v n="$QUERIES" 'BEGIN { printf "%.0f", s * n / p }')
    line="PostGIS k=$k $label, $form, $(planned "$form" queries "$column" "$k"):"
    line+=" $probe_n queries ${probe_s} s ($probe_workers workers seen)"
    if [ "$QUERIES" -gt "$PROBE" ] && [ "$estimate" -le "$LIMIT_S" ]; then
      read -r full_s full_workers <<<"$(run_join "$form" queries "$column" "$k")"
      line+="; $QUERIES queries ${full_s} s ($full_workers workers seen)"
    elif [ "$QUERIES" -gt "$PROBE" ]; then
      line+="; $QUERIES queries not run: scaled linearly ~${estimate} s"
    fi
    echo "$line"
  done
done

pointtool=build/release/bin/pointtool
if [ -x "$pointtool" ]; then
  start=$(now)
  "$pointtool" nearest --batch "$work/queries.txt" "$work/records.txt" >/dev/null
  echo "pointtool nearest --batch, $QUERIES queries x $RECORDS records: $(since "$start") s"
  # Both answer the same question: the nearest record of the first 1,000 queries, by line.
  "$pointtool" nearest --batch "$work/queries.txt" "$work/records.txt" >"$work/pointtool.out"
  head -n 1000 "$work/pointtool.out" | sed 's/^[^,]*,自定义名称\([0-9]*\),.*/\1/' >"$work/pointtool.ids"
  sql -Atc "SELECT r.id FROM queries q CROSS JOIN LATERAL
    (SELECT id FROM records ORDER BY q.geom <-> records.geom LIMIT 1) r
    WHERE q.id <= 1000 ORDER BY q.id" >"$work/postgis.ids"
  echo "nearest records differing between the two, of the first 1000 queries:" \
    "$(paste -d' ' "$work/pointtool.ids" "$work/postgis.ids" | awk '$1 != $2' | wc -l)"
else
  echo "no $pointtool: build it with cmake --preset release && cmake --build --preset release"
fi
