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
// Coastlines are the land's arcs less those that lie along the cut at ±180° or at the pole;
// borders are the arcs that two countries share.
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

// An arc that runs along the map's edge, where Natural Earth cuts the land, is no coast.
function onCut(arc) {
  const edge = (v, at) => Math.abs(v - at) < 1e-3;
  return arc.every(([x, y]) => edge(x, 180) || edge(x, -180) || y < -89.9 || y > 89.9);
}

function layers(scale) {
  const land = JSON.parse(readFileSync(`${atlas}/land-${scale}m.json`, 'utf8'));
  const landArcs = decodeArcs(land);
  const landRings = ringsOf(land.objects.land);
  const rings = landRings.map((ring) => ringPoints(ring, landArcs));
  const used = new Set(landRings.flat().map((i) => (i < 0 ? ~i : i)));
  const coast = [...used].sort((a, b) => a - b).map((i) => landArcs[i]).filter((a) => !onCut(a));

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
    .sort((a, b) => a - b).map((i) => countryArcs[i]);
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
