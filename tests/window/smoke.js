// Runs in the real window's page under the window smoke test: checks the
// page and the bridge from the page's side, then reports to the shell,
// which prints the report with the window's own facts and quits.
(async () => {
  // The runner raises this for the slower sanitizer builds.
  const slow = 1;
  const failures = [];
  const check = (ok, what) => { if (!ok) failures.push(what); };
  const report = {};
  const shell = window.__TARVEL_SHELL__;
  const outcome = async (command, args, options) => {
    try { await shell.invoke(command, args, options); return "resolved"; } catch (e) { return String(e); }
  };
  // A window the main page opened for a new document: reports through the
  // storage the two pages share.
  if (location.search.includes("smoke-child")) {
    const child = {
      name: await outcome("plugin:app|name"),
      refusal: await outcome("plugin:window|set_title", { title: "x" }),
      title: document.title,
    };
    localStorage.setItem("tarvel.smoke.child", JSON.stringify(child));
    return;
  }
  try {
    check(!!shell, "the shell's flag is missing");
    // "Tarvel" until the front end names its document ("document.tarvel — Tarvel").
    check(/(^|— )Tarvel$/.test(document.title), "page title " + document.title);
    check(!!document.getElementById("app"), "no #app");
    check(location.href.startsWith("tarvel://localhost/"), "address " + location.href);
    check(window.isSecureContext && typeof crypto.randomUUID === "function", "not a secure context");

    check((await shell.invoke("plugin:app|name")) === "Tarvel", "plugin:app|name");
    // The shell answers these boxes as a user who closes or cancels them.
    alert("smoke message");
    const answer = confirm("smoke question");
    check(answer === false, "confirm gave " + answer);
    const expected = [
      ["compile-quorel", {}, undefined, "Command compile-quorel not found"],
      ["plugin:window|set_title", { title: "x" }, undefined, 'plugin:window|set_title not allowed in window "main"'],
      ["plugin:fs|read_file", { path: "/etc/hostname" }, undefined, "forbidden path: /etc/hostname"],
      ["plugin:fs|write_file", new Uint8Array([1, 2]), { headers: { path: encodeURIComponent("/tmp/a b") } },
        "forbidden path: /tmp/a b"],
      ["compile_quorel", {}, undefined,
        "invalid args `request` for command `compile_quorel`: command compile_quorel missing required key request"],
    ];
    for (const [command, args, options, text] of expected) {
      const got = await outcome(command, args, options);
      check(got === text, command + " gave " + got);
    }

    // Through the compile service: PDF bytes as they are, or one error text.
    const compileHello = async () => {
      try {
        const pdf = await shell.invoke("compile_quorel", { request: JSON.stringify({ source: "Hello", format: "pdf", files: {} }) });
        check(pdf instanceof ArrayBuffer && new TextDecoder().decode(pdf.slice(0, 5)) === "%PDF-", "compile reply is no PDF");
        return "pdf";
      } catch (e) {
        check(typeof e === "string" && e.length > 0, "compile failure is no text");
        return "error " + e;
      }
    };
    const hello = await compileHello();
    // Warnings come in a header beside the bytes when asked for.
    if (hello === "pdf") {
      const source = '#text(font: "Nowhere Sans")[Hello]';
      const full = await shell.invoke("compile_quorel", { request: JSON.stringify({ source, format: "pdf", files: {} }) }, { withHeaders: true });
      const warnings = JSON.parse(full.headers.get("Tarvel-Warnings") || "[]");
      check(full.result instanceof ArrayBuffer && warnings.length === 1 && warnings[0].startsWith("warning: unknown font family: nowhere sans"),
        "compile warnings: " + JSON.stringify(warnings));
    }
    // The test ends the compile worker during this long compilation (it
    // finds the worker by the first line): the window lives on, the request
    // is answered, and the next one goes to a fresh worker.
    const endless = "// end this worker\n#let n = 0\n#for i in range(60000000) { n += 1 }\n#n";
    const ended = await outcome("compile_quorel", { request: JSON.stringify({ source: endless, format: "pdf", files: {} }) });
    check(ended === "the compiler stopped unexpectedly", "ended worker: " + ended);
    const helloAgain = await compileHello();
    check(helloAgain === hello, "after the ended worker: " + helloAgain + ", before: " + hello);

    localStorage.removeItem("tarvel.smoke.child");
    const childReport = new Promise((resolve) => addEventListener("storage", (e) => {
      if (e.key === "tarvel.smoke.child" && e.newValue) resolve(JSON.parse(e.newValue));
    }));
    const label = "document-" + crypto.randomUUID();
    const options = { label, url: location.pathname + "?smoke-child", title: "Tarvel", width: 1280, height: 860 };
    const opened = await outcome("plugin:webview|create_webview_window", { options });
    check(opened === "resolved", "new window: " + opened);
    const again = await outcome("plugin:webview|create_webview_window", { options });
    check(again === "a window with the label " + label + " already exists", "same label: " + again);
    const away = await outcome("plugin:webview|create_webview_window",
      { options: { ...options, label: label + "-2", url: "https://example.org/" } });
    check(away.startsWith("a window can only show the application's pages"), "remote window: " + away);
    if (opened === "resolved") {
      const child = await childReport;
      check(child.name === "resolved" && /(^|— )Tarvel$/.test(child.title), "child window: " + JSON.stringify(child));
      check(child.refusal === `plugin:window|set_title not allowed in window "${label}"`, "child refusal " + child.refusal);
    }

    const page = await fetch("/assets/missing-12345678.js");
    check(page.ok && page.headers.get("Content-Type") === "text/html", "fallback type " + page.headers.get("Content-Type"));

    // Storage must outlive the run: the test runs the program twice.
    report.storedBefore = localStorage.getItem("tarvel.smoke");
    localStorage.setItem("tarvel.smoke", "seen");
    report.idbBefore = await new Promise((resolve) => {
      const open = indexedDB.open("tarvel-smoke", 1);
      open.onupgradeneeded = () => open.result.createObjectStore("s");
      open.onerror = () => resolve("error " + open.error);
      open.onsuccess = () => {
        const db = open.result;
        const read = db.transaction("s").objectStore("s").get("k");
        read.onsuccess = () => {
          const before = read.result ?? null;
          const tx = db.transaction("s", "readwrite");
          tx.objectStore("s").put("seen", "k");
          tx.oncomplete = () => resolve(before);
          tx.onerror = () => resolve("error " + tx.error);
        };
      };
    });
    // The page's own script has run once it filled #app (the stand-in page) or
    // loaded its template (the front end); give it a bounded moment.
    const app = document.getElementById("app");
    const started = () => app.childElementCount > 0 || !!app.dataset.template;
    for (let i = 0; i < 100 * slow && !started(); i++) await new Promise((r) => setTimeout(r, 50));
    check(started(), "the page's script did not start");

    // The front end's new document in Side by side: its preview compiles
    // through the bridge and reads one index link per block, plus the end.
    if (app.dataset.template) {
      const wait = async (found, what) => {
        for (let i = 0; i < 400 * slow && !found(); i++) await new Promise((r) => setTimeout(r, 50));
        check(!!found(), what);
        return found();
      };
      const viewButton = await wait(() => document.querySelector("aside.menu button.view"), "no View button");
      if (viewButton) {
        viewButton.click();
        const side = await wait(() => document.querySelector('.view-menu [data-view="side"]'), "no Side by side item");
        side?.click();
        const preview = () => document.querySelector(".panes > .preview");
        await wait(() => preview()?.querySelector("canvas") || preview()?.querySelector('.status[data-kind="error"]:not([hidden])'),
          "the preview drew no page");
        report.previewAnchors = preview()?.getAttribute("data-anchors") ?? null;
        report.previewPages = preview()?.querySelectorAll("canvas").length ?? 0;
        check(report.previewAnchors === "8" && report.previewPages > 0,
          "preview: " + report.previewPages + " pages, anchors " + report.previewAnchors + " " +
          (preview()?.querySelector(".status")?.textContent ?? ""));
      }
    }
  } catch (e) {
    failures.push("threw " + e);
  }
  report.failures = failures;
  report.ok = failures.length === 0;
  await fetch("tarvel://localhost/smoke", { method: "POST", body: JSON.stringify(report) });
})();
