// What every page shares: the language and its texts, small DOM helpers, and the API.
// Player names only ever become text nodes (inside <bdi>, so right-to-left marks cannot reorder the page).
"use strict";

const Pendula = (() => {
  const languages = ["en", "ru"];
  const wanted = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || "en"])
    .map((code) => String(code).toLowerCase().slice(0, 2));
  const language = wanted.find((code) => languages.includes(code)) || "en";
  document.documentElement.lang = language;
  let texts = {};

  function t(key, ...args) {
    let text = Object.prototype.hasOwnProperty.call(texts, key) ? texts[key] : key;
    for (const arg of args) text = text.replace(/%[ds]/, String(arg));
    return text;
  }

  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) {
      if (key === "text") node.textContent = value;
      else if (key === "className") node.className = value;
      else node.setAttribute(key, value);
    }
    for (const child of children) node.append(child);
    return node;
  }

  // A player's name as text, isolated from the text around it.
  function name(text) {
    return el("bdi", { className: "name", text: String(text) });
  }

  function time(ms) {
    const total = Math.max(0, Math.round(ms / 10));
    const minutes = Math.floor(total / 6000);
    const seconds = ((total % 6000) / 100).toFixed(2).padStart(5, "0");
    return `${minutes}:${seconds}`;
  }

  async function api(path) {
    const response = await fetch(path, { headers: { Accept: "application/json" } });
    if (!response.ok) {
      const error = new Error(`${path}: ${response.status}`);
      error.status = response.status;
      throw error;
    }
    return response.json();
  }

  function levelTitle(level) {
    const key = `level_title.${level}`;
    return Object.prototype.hasOwnProperty.call(texts, key) ? texts[key] : t("page.level", level);
  }

  function fill(root) {
    for (const node of root.querySelectorAll("[data-text]")) node.textContent = t(node.dataset.text);
  }

  // Shows the page's "not found" state in place of its content.
  function missing() {
    const main = document.querySelector("main");
    main.replaceChildren(el("h1", { text: t("page.not_found") }), el("p", {}, el("a", { href: "/", text: t("page.back") })));
    document.title = `${t("page.not_found")} · ${t("page.site_title")}`;
  }

  const ready = api(`/api/texts/${language}`)
    .then((loaded) => { texts = loaded; })
    .catch(() => { texts = {}; })
    .then(() => {
      fill(document);
      if (document.body.dataset.page === "missing") document.body.dataset.loaded = "missing";
      return Pendula;
    });

  return { language, t, el, name, time, api, levelTitle, fill, missing, ready };
})();
