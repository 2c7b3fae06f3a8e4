// Seeded random numbers for the generated test tables (mulberry32): the same numbers on every
// run and every machine, so a generated table is the same on every run.
export function seededRandom(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return {
    next,
    below,
    chance: (p) => next() < p,
    pick: (list) => list[below(list.length)],
    // An array of min..max results of f.
    times: (min, max, f) => Array.from({ length: min + below(max - min + 1) }, f),
  };
}
