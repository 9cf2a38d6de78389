// Summaries of a CPU profile taken with the DevTools protocol's Profiler.

/** A profile node's function, file and line, as printed. */
export function frameName(node) {
  const f = node.callFrame;
  return `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber}`;
}

/** Microseconds sampled in each node (its own time). */
export function sampledTimes(profile) {
  const dt = new Map();
  profile.samples.forEach((id, i) => dt.set(id, (dt.get(id) ?? 0) + (profile.timeDeltas[i] ?? 0)));
  return dt;
}

/**
 * Microseconds under each function, its calls included (a recursive function
 * counted once per sample), largest first.
 */
export function inclusiveTimes(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const under = new Map();
  for (const [id, us] of sampledTimes(profile)) {
    const names = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) names.add(frameName(byId.get(at)));
    for (const name of names) under.set(name, (under.get(name) ?? 0) + us);
  }
  return [...under].sort((a, b) => b[1] - a[1]);
}
