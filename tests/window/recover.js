// Runs in the real window's page under the window test of a crash: the first
// run edits a new document and says so on the console, and the test kills the
// program; the next run finds the edit offered in the chooser, recovers it and
// reports to the shell, which prints the report with the window's title and quits.
(async () => {
  // The runner raises this for the slower sanitizer builds.
  const slow = 1;
  const phase = localStorage.getItem("tarvel.smoke.recover");
  const wait = async (found) => {
    for (let i = 0; i < 400 * slow && !found(); i++) await new Promise((r) => setTimeout(r, 50));
    return found();
  };
  const words = "Words typed before the crash";
  if (phase === null) {
    if (!location.search.includes("template=")) {
      location.replace("?template=basic&nosplash");
      return;
    }
    const text = await wait(() => document.querySelector("#app .text w-body > w-paragraph"));
    if (!text) return console.log("recover: no editor");
    text.closest(".text").focus();
    const range = document.createRange();
    range.selectNodeContents(text);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.execCommand("insertText", false, words);
    const typed = await wait(() => document.querySelector("#app .text w-body")?.textContent.includes(words));
    // The autosave follows half a second after the last change.
    await new Promise((r) => setTimeout(r, 1500 * slow));
    localStorage.setItem("tarvel.smoke.recover", "edited");
    console.log(`recover: ${typed ? "edited" : "no edit"} title=${document.title}`);
    return;
  }
  const report = { recovered: false };
  const button = await wait(() => document.querySelector("dialog.chooser .recover-document"));
  report.offered = button ? button.textContent : null;
  if (button) {
    button.click();
    report.recovered = !!(await wait(() => !document.querySelector("dialog.chooser") &&
      document.querySelector("#app .text w-body")?.textContent.includes(words)));
  }
  report.title = document.title;
  // The window takes the page's title over on its own time.
  await new Promise((r) => setTimeout(r, 500 * slow));
  await fetch("tarvel://localhost/smoke", { method: "POST", body: JSON.stringify(report) });
})();
