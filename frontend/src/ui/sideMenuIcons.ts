// The side menu's 24 × 24 line drawings, stroked in the current colour.
const svg = (body: string): string =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;

/** A page with a folded top-right corner. */
const PAGE = `<path d="M6 3h8l4 4v14H6z"/><path d="M14 3v4h4"/>`;
const FRAME = `<rect x="3" y="4" width="18" height="16" rx="1.5"/>`;

export const sideMenuIcons = {
  new: svg(`${PAGE}<path d="M12 11v6M9 14h6"/>`),
  open: svg(`<path d="M3 7a1 1 0 0 1 1-1h5l2 2h8a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z"/><path d="M3 11h17"/>`),
  save: svg(`<path d="M5 4h11l3 3v12a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z"/><path d="M8 4v5h7V4M8 20v-6h8v6"/>`),
  export: svg(`<path d="M4 14v5a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-5"/><path d="M12 15V3M8 7l4-4 4 4"/>`),
  pdf: svg(
    `${PAGE}<text x="12" y="17" font-size="6" font-family="sans-serif" font-weight="bold" text-anchor="middle" fill="currentColor" stroke="none">PDF</text>`,
  ),
  viewWrite: svg(`${FRAME}<path d="M8 4v16"/><path d="M11 9h7M11 12h7M11 15h5"/>`),
  viewFocus: svg(`${FRAME}<path d="M7 9h10M7 12h10M7 15h7"/>`),
  viewSide: svg(`${FRAME}<path d="M12 4v16"/><path d="M5 9h5M5 12h5M5 15h4"/><rect x="14" y="8" width="5" height="8" rx="0.5"/>`),
  viewPreview: svg(`${FRAME}<rect x="9" y="7" width="6" height="10" rx="0.5"/>`),
  settings: svg(
    `<circle cx="12" cy="12" r="3"/><path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1"/>`,
  ),
  debug: svg(
    `<rect x="8" y="7" width="8" height="12" rx="4"/><path d="M12 11v8M10 7V5.5a2 2 0 0 1 4 0V7M8 11H4M8 15H4M16 11h4M16 15h4M9 5L7 3M15 5l2-2"/>`,
  ),
  log: svg(`${PAGE}<path d="M9 12h6M9 16h6"/>`),
} as const;

export type SideMenuIcon = keyof typeof sideMenuIcons;
