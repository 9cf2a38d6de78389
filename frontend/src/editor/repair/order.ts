// Post-order comparisons of nodes of one tree, cheap for nodes that stand close
// together: the platform's comparison walks every earlier sibling of a long body.

/** Negative when x comes before y among the children of one parent. */
function siblingOrder(x: Node, y: Node): number {
  // Walk forward from both at once: whichever reaches the other first comes first.
  let a: Node | null = x;
  let b: Node | null = y;
  for (;;) {
    a = a ? a.nextSibling : null;
    b = b ? b.nextSibling : null;
    if (a === y || b === null) return -1;
    if (b === x || a === null) return 1;
  }
}

/** Negative when a comes before b in post-order (children before their parent). */
export function comparePostOrder(a: Node, b: Node): number {
  if (a === b) return 0;
  const chainA: Node[] = [];
  for (let n: Node | null = a; n; n = n.parentNode) {
    if (n === b) return -1;
    chainA.push(n);
  }
  const chainB: Node[] = [];
  for (let n: Node | null = b; n; n = n.parentNode) {
    if (n === a) return 1;
    chainB.push(n);
  }
  let i = chainA.length - 1;
  let j = chainB.length - 1;
  if (chainA[i] !== chainB[j]) return 0;
  while (i > 0 && j > 0 && chainA[i - 1] === chainB[j - 1]) {
    i--;
    j--;
  }
  return siblingOrder(chainA[i - 1], chainB[j - 1]);
}

/** Every element of the root after its element children, the root last. */
export function postOrder(root: Element): Element[] {
  const out: Element[] = [];
  // An explicit stack: documents nest deeper than the native stack allows.
  const stack: [Element, Element | null][] = [[root, root.firstElementChild]];
  while (stack.length > 0) {
    const top = stack[stack.length - 1];
    const child = top[1];
    if (child) {
      top[1] = child.nextElementSibling;
      stack.push([child, child.firstElementChild]);
    } else {
      out.push(top[0]);
      stack.pop();
    }
  }
  return out;
}
