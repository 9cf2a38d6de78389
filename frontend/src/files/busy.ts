// The busy indicator: a stack of labels, the newest shown while its task runs.
const labels: string[] = [];

function show(): void {
  if (typeof document === "undefined") return;
  let box = document.querySelector<HTMLElement>("div.busy");
  const label = labels[labels.length - 1];
  if (label === undefined) {
    box?.remove();
    document.documentElement.classList.remove("is-busy");
    return;
  }
  if (!box) {
    box = document.createElement("div");
    box.className = "busy";
    box.setAttribute("role", "status");
    const wheel = document.createElement("span");
    wheel.className = "wheel";
    wheel.setAttribute("aria-hidden", "true");
    const what = document.createElement("span");
    what.className = "what";
    box.append(wheel, what);
    document.body.append(box);
  }
  const what = box.querySelector(".what");
  if (what) what.textContent = label;
  document.documentElement.classList.add("is-busy");
}

/** Lets the indicator be drawn: the next frame and a zero timeout, or 100 ms, whichever is first. */
function drawn(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, 100);
    const after = (): void => {
      setTimeout(() => {
        clearTimeout(fallback);
        resolve();
      }, 0);
    };
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(after);
    else after();
  });
}

export async function runBusy<T>(label: string, task: () => Promise<T>): Promise<T> {
  labels.push(label);
  show();
  try {
    await drawn();
    return await task();
  } finally {
    const i = labels.lastIndexOf(label);
    if (i >= 0) labels.splice(i, 1);
    show();
  }
}
