// The official SDK's stdio client against quirn-mcp on the seeded database:
// the handshake, the catalogue, every tool's answer and the queued requests.
import assert from 'node:assert/strict';
import { AjvJsonSchemaValidator } from '@modelcontextprotocol/sdk/validation/ajv';
import { call, callJSON, connect, graphemes, isoSecond, main, options, seed, sqlite } from './common.mjs';

const TOOLS = ['search_mail', 'list_unread', 'list_recent', 'needs_reply', 'read_message',
  'read_thread', 'list_accounts', 'draft_reply', 'draft_email', 'archive', 'mark_read', 'label'];

// For each tool, arguments its schema must accept and arguments it must reject.
const SCHEMA_SAMPLES = {
  search_mail: [{ query: 'x', limit: 5 }, { limit: 5 }],
  list_unread: [{ important_only: false }, { limit: '5' }],
  list_recent: [{}, { limit: 'x' }],
  needs_reply: [{ limit: 3 }, { limit: true }],
  read_message: [{ id: 'a' }, {}],
  read_thread: [{ id: 'a' }, { id: 1 }],
  list_accounts: [{}, null],
  draft_reply: [{ id: 'a', body: 'b', reply_all: true }, { id: 'a' }],
  draft_email: [{ to: 'a', subject: 's', body: 'b' }, { to: 'a', body: 'b' }],
  archive: [{ id: 'a' }, {}],
  mark_read: [{ id: 'a' }, { id: null }],
  label: [{ id: 'a', label: 'l' }, { id: 'a' }],
};

const W1 = 'acc-work|INBOX|101', W1A = 'acc-work|Archive|301', W2 = 'acc-work|Sent|201',
  W3 = 'acc-work|INBOX|102', W4 = 'acc-work|INBOX|103', W5 = 'acc-work|INBOX|104',
  H1 = 'acc-home|INBOX|11', H2 = 'acc-home|INBOX|12', H3 = 'acc-home|INBOX|13',
  H4 = 'acc-home|INBOX|14', L1 = 'acc-home|INBOX|15', G1 = 'acc-gone|INBOX|1';

const SUMMARY_KEYS = ['account', 'category', 'date', 'folder', 'from', 'id', 'labels', 'snippet',
  'starred', 'subject', 'thread_id', 'to', 'unread'];

function ids(list) { return list.map((m) => m.id); }

await main(async () => {
  const opts = options();
  const { dataHome, manifest, db } = seed(opts);
  const date = (id) => isoSecond(manifest.dates[id]);
  const client = await connect(opts, dataHome);

  // Handshake.
  assert.deepEqual(client.getServerVersion(), { name: 'quirn', version: '1.0.0' });
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  assert.match(client.getInstructions(), /^Tools for the user's email in Quirn\./);
  await client.ping();

  // Catalogue: the SDK's result schema accepted it; every input schema compiles
  // in the SDK's validator and judges sample arguments as a client would.
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), TOOLS);
  const validator = new AjvJsonSchemaValidator();
  for (const tool of tools) {
    assert.equal(tool.inputSchema.type, 'object', tool.name);
    assert.ok(Array.isArray(tool.inputSchema.required), tool.name);
    const check = validator.getValidator(tool.inputSchema);
    const [good, bad] = SCHEMA_SAMPLES[tool.name];
    assert.equal(check(good).valid, true, `${tool.name} rejects ${JSON.stringify(good)}`);
    assert.equal(check(bad).valid, false, `${tool.name} accepts ${JSON.stringify(bad)}`);
  }

  // list_accounts: both accounts, disabled one included, aliases as stored.
  assert.deepEqual(await callJSON(client, 'list_accounts'), [
    { aliases: ['Robin.Alias@Work.example'], email: 'Me@Work.example', name: 'Robin Work', provider: 'Fastmail' },
    { aliases: ["O'Neil@Home.example"], email: 'robin@home.example', name: 'Robin Home', provider: 'Gmail' },
  ]);

  // list_recent: one summary per inbox conversation, newest first.
  const recent = await callJSON(client, 'list_recent', {});
  assert.deepEqual(ids(recent), [W5, W4, H2, W3, G1, W1, H4, H1, L1, H3]);
  const lunch = recent[3];
  assert.deepEqual(Object.keys(lunch).sort(), SUMMARY_KEYS);
  assert.deepEqual(lunch, {
    id: W3, thread_id: 't-lunch', account: 'Me@Work.example', folder: 'inbox',
    from: '"Carol, C." <carol@people.example>',
    to: 'Robin Work <Me@Work.example>, "Dana D Doe" <dana@people.example>',
    subject: 'Lunch on Friday? \u{1F355}', date: date(W3), unread: true, starred: true,
    category: 'important', snippet: 'Lunch on Friday?', labels: [],
  });
  assert.equal(recent[4].account, 'acc-gone', 'an unknown account shows its raw id');
  assert.deepEqual(recent[5].labels, ['Finance', 'Work']);
  assert.equal(recent[1].category, 'other');
  // The snippet is cut at 240 user-perceived characters, never inside one.
  const tripSnippet = recent[7].snippet;
  assert.equal(graphemes(tripSnippet).length, 240);
  assert.equal(tripSnippet, 'a'.repeat(239) + '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}');

  // list_unread: important only unless important_only is false.
  assert.deepEqual(ids(await callJSON(client, 'list_unread', {})), [W3, G1, W1, H3]);
  assert.deepEqual(ids(await callJSON(client, 'list_unread', { important_only: false })), [W4, W3, G1, W1, H3]);
  assert.deepEqual(ids(await callJSON(client, 'list_unread', { limit: 2 })), [W3, G1]);

  // needs_reply: leaves out own addresses and aliases in any case (the alias
  // with an apostrophe too), answered, bulk, replied-to and old mail.
  assert.deepEqual(ids(await callJSON(client, 'needs_reply', {})), [W3, G1, H1]);

  // search_mail: full-text words, filters, one hit per conversation.
  assert.deepEqual(ids(await callJSON(client, 'search_mail', { query: 'budget' })), [W2]);
  assert.deepEqual(ids(await callJSON(client, 'search_mail', { query: 'lunch fri' })), [W3]);
  assert.deepEqual(ids(await callJSON(client, 'search_mail', { query: 'has:attachment' })), [W1]);
  assert.deepEqual(ids(await callJSON(client, 'search_mail', { query: 'from:carol' })), [W3]);
  assert.deepEqual(await callJSON(client, 'search_mail', { query: 'nothingmatchesthis' }), []);

  // read_message: the HTML-only message as text; a preview-only one has the note.
  const full = await callJSON(client, 'read_message', { id: W3 });
  assert.equal(full.body, 'Lunch on Friday ?\n\nCarol & team');
  assert.equal(full.cc, '');
  assert.equal('note' in full, false);
  assert.deepEqual(Object.keys(full).sort(), [...SUMMARY_KEYS, 'body', 'cc'].sort());
  const preview = await callJSON(client, 'read_message', { id: H1 });
  assert.equal(preview.note, 'Only a preview is stored on this Mac yet. Open the message in Quirn to download the full text.');
  assert.ok(preview.body.startsWith('a'.repeat(239) + '\u{1F468}\u200D\u{1F469}\u200D\u{1F467} and the rest'));
  const long = await callJSON(client, 'read_message', { id: L1 });
  // 30000 characters: the accent stays with its letter, nothing after it.
  assert.equal(long.body, 'b'.repeat(29999) + 'e\u0301');
  const withCc = await callJSON(client, 'read_message', { id: W1 });
  assert.equal(withCc.cc, 'Bob <bob@people.example>, robin.alias@work.example');
  assert.equal(withCc.body, 'Hi Robin,\nthe budget is attached.\nAlice');

  // read_thread: by message id or thread id, oldest first, archive copy once.
  const byMessage = await callJSON(client, 'read_thread', { id: W2 });
  assert.deepEqual(ids(byMessage), [W1, W2]);
  assert.equal(byMessage[1].folder, 'sent');
  assert.deepEqual(ids(await callJSON(client, 'read_thread', { id: 't-budget' })), [W1, W2]);
  assert.notEqual(byMessage[0].id, W1A);

  // Change requests: each answer's number is the row it inserted.
  const queued = [];
  const expectQueued = async (name, args, kind, payload, draft) => {
    const { text, isError } = await call(client, name, args);
    assert.equal(isError, false, `${name}: ${text}`);
    const m = draft
      ? /^Draft queued \(#(\d+)\)\. Quirn saves it to Drafts within a minute; the user reviews and sends it\.$/.exec(text)
      : /^Request queued \(#(\d+)\)\. Quirn applies it if the user has allowed AI apps to change mail \(Settings › AI\)\.$/.exec(text);
    assert.ok(m, `${name}: ${text}`);
    queued.push({ id: Number(m[1]), kind, payload });
  };
  await expectQueued('draft_reply', { id: W1, body: 'Thanks!\nRobin', reply_all: true }, 'draft', {
    reply_to_id: W1, to: 'Alice Finance <finance@people.example>', cc: 'Bob <bob@people.example>',
    subject: 'Re: Budget for Q3', body: 'Thanks!\nRobin',
  }, true);
  await expectQueued('draft_reply', { id: W5, body: '' }, 'draft', {
    reply_to_id: W5, to: 'Dana <dana@people.example>', cc: '', subject: 'Re: Minutes', body: '',
  }, true);
  await expectQueued('draft_email', { to: 'x@people.example', subject: 'Hi', body: 'Hello' }, 'draft', {
    to: 'x@people.example', cc: '', subject: 'Hi', body: 'Hello', from: '',
  }, true);
  await expectQueued('archive', { id: W4 }, 'archive', { id: W4 }, false);
  await expectQueued('mark_read', { id: W3 }, 'mark_read', { id: W3 }, false);
  await expectQueued('label', { id: W3, label: 'Follow up' }, 'label', { id: W3, label: 'Follow up' }, false);
  await client.close();

  const rows = sqlite(db, 'SELECT id, kind, payload, created, status, result FROM mcp_requests ORDER BY id');
  assert.equal(rows.length, queued.length);
  let lastCreated = 0;
  rows.forEach((row, i) => {
    assert.equal(row.id, queued[i].id, 'request number is the inserted row');
    assert.equal(row.kind, queued[i].kind);
    assert.deepEqual(JSON.parse(row.payload), queued[i].payload);
    assert.equal(row.payload.length, JSON.stringify(JSON.parse(row.payload)).length, 'payload is compact JSON');
    assert.equal(row.status, 'pending');
    assert.equal(row.result, null);
    assert.ok(row.created > lastCreated && Math.abs(row.created - Date.now() / 1000) < 600);
    lastCreated = row.created;
  });
  // The server changed no mail.
  const flags = sqlite(db, `SELECT seen, labels, folder_role FROM messages WHERE id='${W3}'`);
  assert.deepEqual(flags, [{ seen: 0, labels: '', folder_role: 'inbox' }]);
});
