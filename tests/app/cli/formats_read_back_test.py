"""Every output format of `pointtool nearest --batch`, read back by Python's own csv and json
readers, holds the same answers as the text lines, digit for digit: for several neighbours, a
distance limit and both metrics, over records whose names need quoting."""
import csv
import io
import json
import os
import random
import subprocess
import sys
import tempfile

EXE = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(*args):
    done = subprocess.run([EXE, *args], capture_output=True)
    if done.returncode != 0:
        raise SystemExit(f"{args} ended with {done.returncode}: {done.stderr.decode()}")
    return done.stdout.decode("utf-8")


# The text format's direction word, and the letter that a table's direction column holds for
# it in every language.
LETTER = {"东": "E", "北": "N", "西": "W", "南": "S", "": ""}


def text_answers(text):
    """(query name, nearest name, lon, lat, metres, direction) of each text line."""
    answers = []
    for line in text.splitlines():
        query, rest = line.split(",", 1)
        name, x, y, dis, direction = rest.rsplit(",", 4)
        assert x.startswith("X=") and y.startswith("y=") and dis.startswith("Dis="), line
        answers.append((query, name, x[2:], y[2:], dis[4:], LETTER[direction]))
    return answers


def row_answer(row):
    """The same from a row of any table format: its values as text."""
    return (row["name"], row["nearest_name"], row["nearest_lon"], row["nearest_lat"],
            row["distance_m"], row["direction"])


def as_text(value):
    return "" if value is None else value if isinstance(value, str) else repr_number(value)


def repr_number(value):
    return str(value)


def main():
    rng = random.Random(7)
    folder = tempfile.mkdtemp()
    records = os.path.join(folder, "records.csv")
    queries = os.path.join(folder, "queries.csv")
    with open(records, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f)
        out.writerow(["name", "lon", "lat", "kind"])
        for i in range(300):
            name = rng.choice([f"place {i}", f'the "{i}", here', f"地点{i}", f"a,b{i}"])
            x, y = round(rng.uniform(121, 122), 5), round(rng.uniform(31, 32), 5)
            out.writerow([name, x, y, rng.choice(["shop", "stop, bus", ""])])
            if i % 50 == 0:  # a copy, so that ties are there to be kept in file order
                out.writerow([name + " copy", x, y, "copy"])
    with open(queries, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f)
        out.writerow(["id", "lon", "lat", "name"])
        for i in range(60):
            out.writerow([i, rng.uniform(120.9, 122.1), rng.uniform(30.9, 32.1), f"q{i}"])

    for metric in ["plane", "geodesic"]:
        for extra in [["-k", "3"], ["-k", "2", "--max-distance", "6000"]]:
            args = ["nearest", "--batch", queries, records, "--metric", metric, *extra]
            what = " ".join([metric, *extra])
            expected = text_answers(run(*args))
            check(len(expected) > 0, f"{what}: no text answers")
            per_query = {}
            for answer in expected:
                per_query.setdefault(answer[0], []).append(answer)

            for fmt, delimiter in [("csv", ","), ("tsv", "\t")]:
                table = list(csv.DictReader(io.StringIO(run(*args, "-f", fmt), newline=""),
                                            delimiter=delimiter))
                found = [row_answer(r) for r in table if r["rank"] != ""]
                check(found == expected, f"{what} {fmt}: rows differ from the text answers")
                empty = [r for r in table if r["rank"] == ""]
                check(all(r["nearest_name"] == "" and r["distance_m"] == "" for r in empty),
                      f"{what} {fmt}: a row without a neighbour has fields")
                check({r["name"] for r in empty} == {f"q{i}" for i in range(60)} - set(per_query),
                      f"{what} {fmt}: the queries without a neighbour are not the ones")
                check(all(r["nearest_kind"] in ("shop", "stop, bus", "", "copy") for r in table),
                      f"{what} {fmt}: a record's own column came back changed")
                ranks = [int(r["rank"]) for r in table if r["rank"]]
                check(all(0 < b <= 3 for b in ranks), f"{what} {fmt}: ranks out of range")

            lines = [json.loads(line) for line in run(*args, "-f", "jsonl").splitlines()]
            found = [tuple(as_text(o[k]) for k in ("name", "nearest_name", "nearest_lon",
                                                   "nearest_lat", "distance_m", "direction"))
                     for o in lines if o["rank"] is not None]
            check([(q, n, float(x), float(y), float(d), w) for q, n, x, y, d, w in found] ==
                  [(q, n, float(x), float(y), float(d), w) for q, n, x, y, d, w in expected],
                  f"{what} jsonl: objects differ from the text answers")
            check(all(isinstance(o["distance_m"], float) or o["distance_m"] is None or
                      isinstance(o["distance_m"], int) for o in lines),
                  f"{what} jsonl: a distance is not a JSON number")
            check(all(o["nearest_name"] is None for o in lines if o["rank"] is None),
                  f"{what} jsonl: a row without a neighbour is not null")

            layer = json.loads(run(*args, "-f", "geojson"))
            check(layer["type"] == "FeatureCollection", f"{what} geojson: no collection")
            features = layer["features"]
            check(len(features) == len(lines), f"{what} geojson: not a feature per row")
            for feature, line in zip(features, lines):
                coordinates = feature["geometry"]["coordinates"]
                if [coordinates[0], coordinates[1]] != [line["lon"], line["lat"]]:
                    check(False, f"{what} geojson: a feature is not at its query's point")
                    break
                if feature["properties"]["nearest_name"] != line["nearest_name"]:
                    check(False, f"{what} geojson: properties differ from the JSON lines")
                    break

    # A name with a line break inside its quotes goes out quoted, and comes back whole.
    with open(records, "w", newline="", encoding="utf-8") as f:
        f.write('name,lon,lat\n"two\nlines, and ""quotes""",121.5,31.5\n')
    table = list(csv.DictReader(io.StringIO(run("nearest", "121.4,31.4", records, "-f", "csv"),
                                            newline="")))
    check([r["nearest_name"] for r in table] == ['two\nlines, and "quotes"'],
          "a name with a line break and quotes did not come back whole")
    check(list(table[0].keys())[:3] == ["lon", "lat", "rank"], "P's columns are not lon, lat")

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("every format read back as the text answers")


main()
