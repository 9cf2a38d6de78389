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

/**
 * Microseconds of each kind of work on the page's main thread in a trace's
 * complete events, the time of the events inside each one left out, largest first.
 */
export function mainThreadSelfTimes(events) {
  const main = new Set(events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`));
  const byThread = new Map();
  for (const e of events) {
    if (e.ph !== "X" || !e.dur || !main.has(`${e.pid}:${e.tid}`)) continue;
    const key = `${e.pid}:${e.tid}`;
    if (!byThread.has(key)) byThread.set(key, []);
    byThread.get(key).push(e);
  }
  const self = new Map();
  for (const list of byThread.values()) {
    list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const open = [];
    for (const e of list) {
      while (open.length && open.at(-1).ts + open.at(-1).dur <= e.ts) open.pop();
      const outer = open.at(-1);
      if (outer) self.set(outer.name, (self.get(outer.name) ?? 0) - Math.min(e.dur, outer.ts + outer.dur - e.ts));
      self.set(e.name, (self.get(e.name) ?? 0) + e.dur);
      open.push(e);
    }
  }
  return [...self].sort((a, b) => b[1] - a[1]);
}


/**
 * Per key of a trace, in milliseconds: the task that handled its keydown, the page's other tasks
 * until the next frame (the tool's own messages left out), and that frame's main-thread part,
 * apart from the time it waited for the compositor to take the frame ("commit"). Medians.
 */
export function keyPhases(events) {
  const main = new Set(events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`));
  const own = events.filter((e) => e.ph === "X" && e.dur && main.has(`${e.pid}:${e.tid}`)).sort((a, b) => a.ts - b.ts);
  const tasks = own.filter((e) => e.name === "ThreadControllerImpl::RunTask");
  const within = (name, task) => own.filter((e) => e.name === name && e.ts >= task.ts && e.ts < task.ts + task.dur).reduce((sum, e) => sum + e.dur, 0);
  const phases = { key: [], between: [], frame: [], commit: [] };
  for (const keydown of own.filter((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown")) {
    const i = tasks.findIndex((t) => t.ts <= keydown.ts && t.ts + t.dur >= keydown.ts);
    if (i < 0) continue;
    let j = i + 1;
    let between = 0;
    for (; j < tasks.length && tasks[j].args?.src_func !== "ScheduledActionSendBeginMainFrame"; j++) {
      // The automation's messages to the page.
      if (tasks[j].args?.src_func !== "Accept") between += tasks[j].dur;
    }
    if (j >= tasks.length) continue;
    const commit = within("Commit", tasks[j]);
    phases.key.push(tasks[i].dur);
    phases.between.push(between);
    phases.frame.push(tasks[j].dur - commit);
    phases.commit.push(commit);
  }
  const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length ? s[(s.length - 1) >> 1] / 1000 : NaN;
  };
  return Object.fromEntries(Object.entries(phases).map(([k, xs]) => [k, median(xs)]));
}
