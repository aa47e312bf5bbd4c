#!/bin/bash
# PostGIS's KNN join as a peer of neighbour_bench: the K nearest of each query point through a
# GiST index (CROSS JOIN LATERAL ... ORDER BY geom <-> q.geom LIMIT k), on the plane (geometry)
# and on the spheroid (geography, whose <-> orders by the sphere and whose ST_Distance is the
# spheroid's), over uniformly random world-wide records. A throw-away cluster in a temporary
# folder, run as the postgres user when started as root; PostgreSQL answers one query on one
# core, so the time is of one core.
#
#   bench/neighbours/postgis_knn.sh [records] [queries]   (defaults: 1000000 records, 20000 queries)
set -euo pipefail
records=${1:-1000000}
queries=${2:-20000}
bin=$(pg_config --bindir)
dir=$(mktemp -d)
trap '"$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
as=()
if [ "$(id -u)" = 0 ]; then
  chown postgres "$dir"
  as=(runuser -u postgres --)
fi
"${as[@]}" "$bin/initdb" -D "$dir/data" -A trust >/dev/null
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -o "-k $dir -c listen_addresses='' -c shared_buffers=1GB" -l "$dir/log" -w start >/dev/null
sql() { "${as[@]}" psql -h "$dir" -d postgres -X -q -v ON_ERROR_STOP=1 "$@"; }
echo "cores: $(nproc); PostGIS $(sql -At -c 'CREATE EXTENSION postgis; SELECT postgis_lib_version()')," \
     "$records records, $queries queries"
sql <<SQL
SELECT setseed(0.25);
CREATE TABLE r AS SELECT i, ST_MakePoint(-180 + 360 * random(), -90 + 180 * random()) AS g
  FROM generate_series(1, $records) i;
CREATE TABLE q AS SELECT i, ST_MakePoint(-180 + 360 * random(), -90 + 180 * random()) AS g
  FROM generate_series(1, $queries) i;
ALTER TABLE r ADD COLUMN geo geography;
UPDATE r SET geo = g::geography;
ALTER TABLE q ADD COLUMN geo geography;
UPDATE q SET geo = g::geography;
CREATE INDEX ON r USING gist (g);
CREATE INDEX ON r USING gist (geo);
VACUUM ANALYZE r;
VACUUM ANALYZE q;
SET max_parallel_workers_per_gather = 0;
\timing on
\echo plane K=1
SELECT count(*), sum(n.i) FROM q CROSS JOIN LATERAL (SELECT r.i FROM r ORDER BY r.g <-> q.g LIMIT 1) n;
\echo plane K=10
SELECT count(*), sum(n.i) FROM q CROSS JOIN LATERAL (SELECT r.i FROM r ORDER BY r.g <-> q.g LIMIT 10) n;
\echo geography K=1, with the spheroid distance
SELECT count(*), sum(n.d) FROM q CROSS JOIN LATERAL
  (SELECT ST_Distance(r.geo, q.geo) AS d FROM r ORDER BY r.geo <-> q.geo LIMIT 1) n;
SQL
