// Writes the basemap file from world-atlas's TopoJSON: node make_basemap.mjs ATLAS_DIR OUT.
//
// The file, all numbers little-endian:
//   "PTBASEMAP1\0\0"                     12 bytes
//   uint32 layer count
//   per layer: uint32 scale (110 or 50, the Natural Earth 1:N million scale)
//              uint32 kind (0 land rings, closed; 1 coastlines; 2 country borders)
//              uint32 line count, uint32 point count
//              uint32 points of each line
//              int32 longitude, int32 latitude of each point, in millionths of a degree
// Land rings are filled together with the even-odd rule (lakes such as the Caspian are holes).
// Land rings are cut once at ±180° (a ring round a pole closed along it first), so that they
// fill right on the plane. Coastlines are the land's arcs less those that lie along the cut at
// ±180° or at the pole, split where they cross ±180°; borders are the arcs that two countries
// share, split likewise. The cut edges are never stroked.
import { readFileSync, writeFileSync } from 'node:fs';

const [atlas, out] = process.argv.slice(2);

function decodeArcs(topology) {
  const { scale, translate } = topology.transform;
  return topology.arcs.map((arc) => {
    let x = 0, y = 0;
    return arc.map(([dx, dy]) => {
      x += dx; y += dy;
      return [x * scale[0] + translate[0], y * scale[1] + translate[1]];
    });
  });
}

// The arcs of a geometry's rings, each ring a list of arc indices (~i: arc i reversed).
function ringsOf(geometry) {
  if (geometry.type === 'GeometryCollection') return geometry.geometries.flatMap(ringsOf);
  if (geometry.type === 'Polygon') return geometry.arcs;
  if (geometry.type === 'MultiPolygon') return geometry.arcs.flat();
  return [];
}

function ringPoints(ring, arcs) {
  const points = [];
  for (const index of ring) {
    const arc = index < 0 ? arcs[~index].slice().reverse() : arcs[index];
    points.push(...(points.length ? arc.slice(1) : arc));
  }
  return points;
}

// A ring's longitudes made continuous: a step of more than 180° is taken the short way round.
function unwrap(points) {
  const out = [];
  let shift = 0;
  for (let i = 0; i < points.length; ++i) {
    const [x, y] = points[i];
    if (i > 0) {
      const step = x + shift - out[i - 1][0];
      if (step > 180) shift -= 360;
      if (step < -180) shift += 360;
    }
    out.push([x + shift, y]);
  }
  return out;
}

// The part of a ring with longitudes in [west, east] (Sutherland and Hodgman against a strip,
// which is convex: the result runs along the strip's edges where the ring was cut).
function clipRing(ring, west, east) {
  const cut = (points, inside, cross) => {
    const out = [];
    for (let i = 0; i < points.length; ++i) {
      const a = points[i], b = points[(i + 1) % points.length];
      if (inside(a)) out.push(a);
      if (inside(a) !== inside(b)) out.push(cross(a, b));
    }
    return out;
  };
  const at = (x) => (a, b) => [x, a[1] + ((x - a[0]) * (b[1] - a[1])) / (b[0] - a[0])];
  const part = cut(ring, (p) => p[0] >= west, at(west));
  return cut(part, (p) => p[0] <= east, at(east));
}

// A land ring cut once at ±180°, as pieces within -180° to 180°. A ring that winds round a pole
// (Antarctica's) is closed along that pole first.
function cutRing(points) {
  let ring = unwrap(points);
  const first = ring[0], last = ring[ring.length - 1];
  if (Math.abs(last[0] - first[0]) > 180) {
    const pole = ring.reduce((n, p) => n + p[1], 0) < 0 ? -90 : 90;
    ring = [...ring, [last[0], pole], [first[0], pole]];
  }
  const xs = ring.map((p) => p[0]);
  const low = Math.floor((Math.min(...xs) + 180) / 360), high = Math.floor((Math.max(...xs) + 180) / 360);
  const pieces = [];
  for (let k = low; k <= high; ++k) {
    const piece = clipRing(ring, k * 360 - 180, k * 360 + 180).map(([x, y]) => [x - k * 360, y]);
    if (piece.length >= 3) pieces.push(piece);
  }
  return pieces;
}

// A line split where it crosses ±180°, each crossing ended on the one edge and begun on the
// other; its steps along the cut itself left out.
function cutLine(points) {
  const edge = (v, at) => Math.abs(v - at) < 1e-3;
  const onCutEdge = (a, b) => (edge(Math.abs(a[0]), 180) && edge(a[0], b[0])) ||
                              (a[1] < -89.9 && b[1] < -89.9) || (a[1] > 89.9 && b[1] > 89.9);
  const lines = [];
  let line = [points[0]];
  for (let i = 1; i < points.length; ++i) {
    const a = points[i - 1], b = points[i];
    if (onCutEdge(a, b)) {
      if (line.length > 1) lines.push(line);
      line = [b];
      continue;
    }
    if (Math.abs(b[0] - a[0]) > 180) {
      const east = a[0] > 0 ? 180 : -180;
      const bx = b[0] + (a[0] > 0 ? 360 : -360);
      const y = a[1] + ((east - a[0]) * (b[1] - a[1])) / (bx - a[0]);
      line.push([east, y]);
      if (line.length > 1) lines.push(line);
      line = [[-east, y], b];
      continue;
    }
    line.push(b);
  }
  if (line.length > 1) lines.push(line);
  return lines;
}

// An arc that runs along the map's edge, where Natural Earth cuts the land, is no coast.
function onCut(arc) {
  const edge = (v, at) => Math.abs(v - at) < 1e-3;
  return arc.every(([x, y]) => edge(x, 180) || edge(x, -180) || y < -89.9 || y > 89.9);
}

function layers(scale) {
  const land = JSON.parse(readFileSync(`${atlas}/land-${scale}m.json`, 'utf8'));
  const landArcs = decodeArcs(land);
  const landRings = ringsOf(land.objects.land);
  const rings = landRings.flatMap((ring) => cutRing(ringPoints(ring, landArcs)));
  const used = new Set(landRings.flat().map((i) => (i < 0 ? ~i : i)));
  const coast = [...used].sort((a, b) => a - b).map((i) => landArcs[i]).filter((a) => !onCut(a))
    .flatMap(cutLine);

  const countries = JSON.parse(readFileSync(`${atlas}/countries-${scale}m.json`, 'utf8'));
  const countryArcs = decodeArcs(countries);
  const owners = new Map();  // arc index -> the countries whose rings use it
  countries.objects.countries.geometries.forEach((geometry, country) => {
    for (const ring of ringsOf(geometry)) {
      for (const i of ring) {
        const arc = i < 0 ? ~i : i;
        if (!owners.has(arc)) owners.set(arc, new Set());
        owners.get(arc).add(country);
      }
    }
  });
  const borders = [...owners].filter(([, who]) => who.size > 1).map(([arc]) => arc)
    .sort((a, b) => a - b).map((i) => countryArcs[i]).flatMap(cutLine);
  return [[scale, 0, rings], [scale, 1, coast], [scale, 2, borders]];
}

const all = [...layers(110), ...layers(50)];
const parts = [Buffer.from('PTBASEMAP1\0\0', 'latin1')];
const u32 = (values) => Buffer.from(new Uint32Array(values).buffer);
parts.push(u32([all.length]));
for (const [scale, kind, lines] of all) {
  const count = lines.reduce((n, line) => n + line.length, 0);
  parts.push(u32([scale, kind, lines.length, count]), u32(lines.map((line) => line.length)));
  const coords = new Int32Array(count * 2);
  let k = 0;
  for (const line of lines) {
    for (const [x, y] of line) {
      coords[k++] = Math.round(x * 1e6);
      coords[k++] = Math.round(y * 1e6);
    }
  }
  parts.push(Buffer.from(coords.buffer));
  console.log(`1:${scale}m ${['land', 'coastlines', 'borders'][kind]}: ${lines.length} lines, ${count} points`);
}
writeFileSync(out, Buffer.concat(parts));
console.log(`wrote ${out}`);
