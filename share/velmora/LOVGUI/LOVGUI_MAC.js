// The content library front end. Every request goes to the page's own server with the page's
// token; replies are XML. Text from replies enters the page only through textContent and
// attribute values, never as HTML.
'use strict';

const query = new URLSearchParams(window.location.search);
const token = query.get('token') || '';
const config = {};                 // appConfig: name -> value
const state = {
  tab: 'library',
  category: '',                    // category id shown in the tree
  folder: '',                      // folder shown in the grid
  selected: '',                    // selected item's id
  categories: [],                  // [{id, label, icon}]
};
let searching = false;
let cancelRequested = false;

// ---- Requests ----

async function command(op, vars = {}) {
  // The token goes in the address: the server checks it before it reads a body.
  const body = new URLSearchParams({op});
  for (const [name, value] of Object.entries(vars))
    body.append(name, value);
  const response = await fetch('/apps/lms/api.py?' + new URLSearchParams({token}).toString(), {
    method: 'POST',
    headers: {'Content-Type': 'application/x-www-form-urlencoded'},
    body,
    cache: 'no-store',
  });
  const text = await response.text();
  const xml = new DOMParser().parseFromString(text, 'application/xml');
  if (xml.getElementsByTagName('parsererror').length)
    throw new Error(op + ': reply is not XML');
  return xml.documentElement;
}

// What a command could not do (its Error reply's reason) is said where the palette says
// everything else.
function tell(reply) {
  if (reply.tagName === 'Error')
    document.getElementById('feedback').textContent = reply.getAttribute('feedback') || '';
}

function elements(parent, name) {
  return Array.from(parent.children).filter((e) => !name || e.tagName === name);
}

function thumbnailUrl(path) {
  return '/thumbnail?' + new URLSearchParams({path, token}).toString();
}

function missingImage() {
  return config.missingPreviewImage || '';
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className)
    node.className = className;
  if (text !== undefined)
    node.textContent = text;
  return node;
}

// ---- Configuration ----

async function loadConfig() {
  const root = await command('appConfig');
  for (const p of elements(root, 'Param'))
    config[p.getAttribute('name')] = p.getAttribute('value') || '';
  const colours = {
    '--bg': 'backgroundColor',
    '--fg': 'color',
    '--sel': 'selectionColor',
    '--tree-even': 'treeEvenBackgroundColor',
    '--tree-odd': 'treeOddBackgroundColor',
    '--grid-bg': 'itemGridBackgroundColor',
    '--menu-bg': 'menuBackgroundColor',
  };
  for (const [variable, name] of Object.entries(colours)) {
    if (/^#[0-9a-fA-F]{6}$/.test(config[name] || ''))
      document.documentElement.style.setProperty(variable, config[name]);
  }
  document.getElementById('tab-library').textContent = config.libraryTab || 'Library';
  document.getElementById('tab-search').textContent = config.searchTab || 'Search';
  document.getElementById('tab-favorites').textContent = config.favoritesTab || 'Favorites';
  document.getElementById('search-label').textContent = config.searchTextLabel || 'Search For';
  document.getElementById('search-go').textContent = config.searchButtonLabel || 'Search';
  document.getElementById('search-cancel').textContent = config.cancelSearchButtonLabel || 'Cancel Search';
  const buttons = {
    'btn-add': ['addButtonImage', 'addButtonTip'],
    'btn-delete': ['deleteButtonImage', 'deleteButtonTip'],
    'btn-favorite': ['favoriteButtonImage', 'favoriteButtonTip'],
    'btn-save': ['saveButtonImage', 'saveButtonTip'],
    'btn-folder': ['addFolderButtonImage', 'addFolderButtonTip'],
  };
  for (const [id, [image, tip]] of Object.entries(buttons)) {
    const button = document.getElementById(id);
    button.title = config[tip] || '';
    if (config[image])
      button.querySelector('img').src = config[image];
  }
}

async function loadCategories() {
  const root = await command('categories');
  state.categories = elements(root, 'Category').map((c) => ({
    id: c.getAttribute('id') || '',
    label: c.getAttribute('label') || '',
    icon: c.getAttribute('icon') || '',
  }));
  const searchBox = document.getElementById('search-categories');
  searchBox.replaceChildren();
  for (const c of state.categories) {
    const label = el('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.value = c.id;
    box.checked = true;
    label.append(box, document.createTextNode(c.label));
    searchBox.append(label);
  }
}

// ---- Tree and grid ----

function showCategories() {
  const list = document.getElementById('categories');
  list.replaceChildren();
  if (state.tab === 'favorites')
    return;
  for (const c of state.categories) {
    const row = el('div', 'category');
    if (c.icon) {
      const icon = document.createElement('img');
      icon.alt = '';
      icon.src = c.icon;
      row.append(icon);
    }
    row.append(document.createTextNode(c.label));
    row.classList.toggle('selected', c.id === state.category);
    row.addEventListener('click', () => openCategory(c.id));
    list.append(row);
  }
}

function showFolders(root) {
  const tree = document.getElementById('tree');
  tree.replaceChildren();
  for (const f of elements(root, 'Folder')) {
    const id = f.getAttribute('id') || '';
    const row = el('div', 'folder', f.getAttribute('label') || '');
    row.title = id;
    row.dataset.id = id;
    row.classList.toggle('selected', id === state.folder);
    row.addEventListener('click', () => openFolder(id));
    tree.append(row);
  }
}

async function openCategory(id) {
  state.category = id;
  showCategories();
  const root = await command('scanCategory', {id: state.tab === 'favorites' ? 'Collections' : id});
  showFolders(root);
  // The grid shows a folder of this category, never the one left behind: the folder kept when it
  // is still listed, else the category's first one.
  const folders = elements(root, 'Folder').map((f) => f.getAttribute('id') || '');
  if (folders.includes(state.folder)) {
    saveState();
    return;
  }
  document.getElementById('grid').replaceChildren();
  state.folder = '';
  state.selected = '';
  if (folders.length > 0)
    await openFolder(folders[0]);
  else
    saveState();
}

function markFolder() {
  for (const row of document.querySelectorAll('#tree .folder'))
    row.classList.toggle('selected', row.dataset.id === state.folder);
}

async function openFolder(id) {
  state.folder = id;
  state.selected = '';
  markFolder();
  const root = await command('scanFolder', {id});
  showRecords(root, false);
  saveState();
}

function itemCell(record) {
  const id = record.getAttribute('id');
  const cell = el('div', 'item');
  const picture = document.createElement('img');
  picture.alt = '';
  picture.draggable = false;
  const thumbnail = record.getAttribute('thumbnail') || '';
  picture.src = thumbnail ? thumbnailUrl(thumbnail) : missingImage();
  picture.addEventListener('error', () => {
    if (picture.src !== missingImage() && missingImage())
      picture.src = missingImage();
  }, {once: true});
  cell.append(picture, el('div', 'label', record.getAttribute('label') || ''));
  if (id === null)
    return cell;                     // the empty marker: nothing to select
  cell.title = id;
  cell.dataset.id = id;
  cell.addEventListener('click', () => selectItem(id, cell));
  cell.addEventListener('dblclick', () => command('doubleClickItem', {id}));
  cell.addEventListener('pointerdown', (event) => beginDrag(event, id));
  return cell;
}

function folderCell(record) {
  const id = record.getAttribute('id') || '';
  const cell = el('div', 'item folder-item');
  const picture = document.createElement('img');
  picture.alt = '';
  picture.draggable = false;
  if (config.folderIconLarge)
    picture.src = config.folderIconLarge;
  cell.append(picture, el('div', 'label', record.getAttribute('label') || ''));
  cell.title = id;
  cell.addEventListener('dblclick', () => openFolder(id));
  return cell;
}

// Shows Item and Folder records in the grid; a search appends page after page.
function showRecords(root, append) {
  const grid = document.getElementById('grid');
  if (!append)
    grid.replaceChildren();
  for (const record of elements(root)) {
    if (record.tagName === 'Item')
      grid.append(itemCell(record));
    else if (record.tagName === 'Folder')
      grid.append(folderCell(record));
  }
}

function selectItem(id, cell) {
  state.selected = id;
  for (const c of document.querySelectorAll('#grid .item'))
    c.classList.toggle('selected', c === cell);
  command('queryItemOps', {id, categoryId: state.category}).then((root) => {
    document.getElementById('btn-add').disabled = root.getAttribute('canAdd') !== 'true';
    document.getElementById('btn-delete').disabled = root.getAttribute('canDelete') !== 'true';
    document.getElementById('btn-favorite').disabled = root.getAttribute('canFavorite') !== 'true';
  });
}

// ---- Drags: page coordinates; the view fills the window from (0, 0) ----

let drag = null;

function beginDrag(event, id) {
  if (event.button !== 0)
    return;
  drag = {id, x: event.clientX, y: event.clientY, started: false, target: event.currentTarget};
  event.currentTarget.setPointerCapture(event.pointerId);
  event.currentTarget.addEventListener('pointermove', moveDrag);
  event.currentTarget.addEventListener('pointerup', endDrag, {once: true});
}

function moveDrag(event) {
  if (!drag)
    return;
  if (!drag.started) {
    if (Math.abs(event.clientX - drag.x) + Math.abs(event.clientY - drag.y) < 5)
      return;
    drag.started = true;
    command('itemDragStart', {id: drag.id});
  }
  command('itemDragMove', {x: Math.round(event.clientX), y: Math.round(event.clientY)}).then((root) => {
    document.getElementById('feedback').textContent = root.getAttribute('feedback') || '';
  });
}

function endDrag(event) {
  if (!drag)
    return;
  drag.target.removeEventListener('pointermove', moveDrag);
  const started = drag.started;
  drag = null;
  document.getElementById('feedback').textContent = '';
  if (started)
    command('itemDragEnd', {x: Math.round(event.clientX), y: Math.round(event.clientY)});
}

// ---- Buttons ----

async function refresh() {
  if (state.tab === 'search')
    return;
  if (state.category || state.tab === 'favorites')
    showFolders(await command('scanCategory', {id: state.tab === 'favorites' ? 'Collections' : state.category}));
  if (state.folder)
    showRecords(await command('refreshItem', {id: state.folder}), false);
  markFolder();
}

function wireButtons() {
  document.getElementById('btn-add').addEventListener('click', () => {
    if (state.selected)
      command('addItem', {id: state.selected});
  });
  document.getElementById('btn-delete').addEventListener('click', async () => {
    if (!state.selected)
      return;
    await command('delItem', {id: state.selected, categoryId: state.category});
    state.selected = '';
    refresh();
  });
  document.getElementById('btn-favorite').addEventListener('click', async () => {
    if (state.selected)
      tell(await command('addToFavorites', {folderId: '*', selectedItemId: state.selected, makeNewFolder: 'false'}));
  });
  document.getElementById('btn-save').addEventListener('click', async () => {
    if (!state.folder)
      return;
    tell(await command('saveItem', {folderId: state.folder, categoryId: state.category, itemId: state.selected}));
    refresh();
  });
  document.getElementById('btn-folder').addEventListener('click', async () => {
    if (!state.folder)
      return;
    await command('addFolderClick', {folderId: state.folder});
    refresh();
  });
  for (const tab of document.querySelectorAll('.tab'))
    tab.addEventListener('click', () => showTab(tab.dataset.tab));
  document.getElementById('search-go').addEventListener('click', runSearch);
  document.getElementById('search-key').addEventListener('keydown', (event) => {
    if (event.key === 'Enter')
      runSearch();
  });
  document.getElementById('search-cancel').addEventListener('click', () => {
    cancelRequested = true;
  });
}

function showTab(tab) {
  state.tab = tab;
  for (const t of document.querySelectorAll('.tab'))
    t.classList.toggle('active', t.dataset.tab === tab);
  document.getElementById('search-panel').hidden = tab !== 'search';
  document.getElementById('side').hidden = tab === 'search';
  document.getElementById('grid').replaceChildren();
  document.getElementById('tree').replaceChildren();
  showCategories();
  if (tab === 'favorites')
    openCategory('Collections');
  else if (tab === 'library' && state.category)
    openCategory(state.category);
  saveState();
}

// ---- Search: "continueSearch" while "more" is "true" ----

async function runSearch() {
  if (searching)
    return;
  const key = document.getElementById('search-key').value.trim().replace(/\s+/g, ' ');
  const ids = Array.from(document.querySelectorAll('#search-categories input:checked')).map((b) => b.value);
  searching = true;
  cancelRequested = false;
  document.getElementById('search-cancel').hidden = false;
  try {
    let root = await command('search', {key, categoryIds: ids.join(',')});
    showRecords(root, false);
    while (root.getAttribute('more') === 'true') {
      if (cancelRequested) {
        await command('cancelSearch');
        break;
      }
      root = await command('continueSearch');
      showRecords(root, true);
    }
  } finally {
    searching = false;
    document.getElementById('search-cancel').hidden = true;
  }
}

// ---- State: our own small document, kept by the application ----

function saveState() {
  const doc = document.implementation.createDocument(null, 'LibraryState', null);
  const root = doc.documentElement;
  root.setAttribute('tab', state.tab);
  root.setAttribute('category', state.category);
  root.setAttribute('folder', state.folder);
  command('saveState', {xml: new XMLSerializer().serializeToString(doc)}).then(tell).catch(() => {});
}

async function restoreState() {
  const root = await command('getState');
  const stored = elements(root, 'LibraryState')[0];
  if (!stored)
    return false;
  const tab = stored.getAttribute('tab');
  state.tab = ['library', 'search', 'favorites'].includes(tab) ? tab : 'library';
  state.category = stored.getAttribute('category') || '';
  const folder = stored.getAttribute('folder') || '';
  state.folder = folder;  // before showTab saves the state again
  showTab(state.tab);
  if (folder)
    await openFolder(folder);
  return true;
}

// ---- Start ----

async function start() {
  wireButtons();
  try {
    await loadConfig();
    await loadCategories();
    if (!(await restoreState())) {
      if (state.categories.length)
        state.category = state.categories[0].id;
      showTab('library');
    }
  } catch (error) {
    document.getElementById('feedback').textContent = String(error.message || error);
  }
  setInterval(() => command('poll').catch(() => {}), 2000);
}

start();
