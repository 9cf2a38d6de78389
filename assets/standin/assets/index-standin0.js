// Stand-in for the front end while it has not been built: says so, and
// whether the page runs inside the shell.
const app = document.getElementById("app");
const note = document.createElement("p");
note.className = "standin";
note.textContent = window.__TARVEL_SHELL__
  ? "Tarvel: the editor has not been built yet (run the front end's build, then build again)."
  : "Tarvel: the editor has not been built yet.";
app.append(note);
