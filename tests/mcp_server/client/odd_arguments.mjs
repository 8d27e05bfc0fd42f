// The SDK's Client API with arguments an AI application may get wrong:
// missing, mistyped, out of range; unknown tools and accounts. Each call must
// get a clear answer, and nothing may be queued for a call that failed.
import assert from 'node:assert/strict';
import { call, connect, main, options, seed, sqlite } from './common.mjs';

const W3 = 'acc-work|INBOX|102', G1 = 'acc-gone|INBOX|1';
const NO_MESSAGE = { isError: true, text: 'No message with that id.' };
const NEED = { isError: true, text: 'Need id and body.' };
const LABEL_REFUSED = { isError: true, text: 'Label names cannot contain commas or line breaks.' };

// {tool, args, want}: want.count is the length of the answer array; want.text
// the exact answer; want.queued the kind of request row the call must add.
const CASES = [
  // limit: integers only, clamped to 0..100; anything else counts as 20.
  { tool: 'list_recent', args: undefined, want: { count: 20 } },
  { tool: 'list_recent', args: {}, want: { count: 20 } },
  { tool: 'list_recent', args: { limit: 3 }, want: { count: 3 } },
  { tool: 'list_recent', args: { limit: '5' }, want: { count: 20 } },
  { tool: 'list_recent', args: { limit: 2.5 }, want: { count: 20 } },
  { tool: 'list_recent', args: { limit: true }, want: { count: 20 } },
  { tool: 'list_recent', args: { limit: null }, want: { count: 20 } },
  { tool: 'list_recent', args: { limit: 0 }, want: { count: 0 } },
  { tool: 'list_recent', args: { limit: -1 }, want: { count: 0 } },
  { tool: 'list_recent', args: { limit: -1e18 }, want: { count: 0 } },
  { tool: 'list_recent', args: { limit: 1e9 }, want: { count: 100 } },
  { tool: 'list_recent', args: { limit: 1e300 }, want: { count: 100 } },
  { tool: 'list_unread', args: { limit: -1, important_only: false }, want: { count: 0 } },
  { tool: 'needs_reply', args: { limit: -5 }, want: { count: 0 } },
  { tool: 'needs_reply', args: { limit: '1' }, want: { count: 3 } },
  { tool: 'search_mail', args: { query: 'filler', limit: 1e9 }, want: { count: 100 } },
  { tool: 'search_mail', args: { query: 'filler', limit: -1 }, want: { count: 0 } },
  { tool: 'search_mail', args: { query: 'filler', limit: '5' }, want: { count: 20 } },
  // important_only must be a boolean to count.
  { tool: 'list_unread', args: { important_only: 'false' }, want: { count: 4 } },
  { tool: 'list_unread', args: { important_only: 0 }, want: { count: 4 } },
  { tool: 'list_unread', args: { important_only: false }, want: { count: 5 } },
  // search_mail: a missing or mistyped query finds nothing; odd query text is
  // matched as words, never as FTS syntax or SQL.
  { tool: 'search_mail', args: {}, want: { count: 0 } },
  { tool: 'search_mail', args: { query: 42 }, want: { count: 0 } },
  { tool: 'search_mail', args: { query: '   ' }, want: { count: 0 } },
  { tool: 'search_mail', args: { query: "budget' OR 1=1 --" }, want: { count: 0 } },
  { tool: 'search_mail', args: { query: 'NEAR( "unbalanced' }, want: { count: 0 } },
  { tool: 'search_mail', args: { query: 'from:x%\' OR 1=1' }, want: { count: 0 } },
  // Ids: strings only.
  { tool: 'read_message', args: {}, want: NO_MESSAGE },
  { tool: 'read_message', args: { id: 102 }, want: NO_MESSAGE },
  { tool: 'read_message', args: { id: 'nope' }, want: NO_MESSAGE },
  { tool: 'read_message', args: { id: "x' OR '1'='1" }, want: NO_MESSAGE },
  { tool: 'read_thread', args: {}, want: { isError: true, text: 'Missing id.' } },
  { tool: 'read_thread', args: { id: ['t-lunch'] }, want: { isError: true, text: 'Missing id.' } },
  { tool: 'read_thread', args: { id: 'nope' }, want: { isError: true, text: 'No conversation with that id.' } },
  { tool: 'read_thread', args: { id: 't-lunch' }, want: { count: 1 } },
  // Unknown tools, including a near miss in case.
  { tool: 'delete_everything', args: {}, want: { isError: true, text: 'Unknown tool delete_everything.' } },
  { tool: 'Search_Mail', args: { query: 'budget' }, want: { isError: true, text: 'Unknown tool Search_Mail.' } },
  // Change requests with missing or wrong arguments queue nothing.
  { tool: 'draft_reply', args: {}, want: NEED },
  { tool: 'draft_reply', args: { id: W3 }, want: NEED },
  { tool: 'draft_reply', args: { id: W3, body: 5 }, want: NEED },
  { tool: 'draft_reply', args: { id: 'nope', body: 'x' }, want: NEED },
  { tool: 'draft_reply', args: { body: 'x' }, want: NEED },
  { tool: 'archive', args: {}, want: NO_MESSAGE },
  { tool: 'archive', args: { id: 'nope' }, want: NO_MESSAGE },
  { tool: 'mark_read', args: { id: 7 }, want: NO_MESSAGE },
  { tool: 'label', args: { id: 'nope', label: 'x' }, want: NO_MESSAGE },
  { tool: 'label', args: { id: W3, label: 'a,b' }, want: LABEL_REFUSED },
  { tool: 'label', args: { id: W3, label: 'line\nbreak' }, want: LABEL_REFUSED },
  { tool: 'label', args: { id: W3, label: 'carriage\rreturn' }, want: LABEL_REFUSED },
  // Accepted as the tools define them.
  { tool: 'label', args: { id: W3, label: 7 }, want: { queued: 'label', payload: { id: W3 } } },
  { tool: 'label', args: { id: W3, label: 'Ünïcödé 🏷️' }, want: { queued: 'label', payload: { id: W3, label: 'Ünïcödé 🏷️' } } },
  { tool: 'draft_email', args: undefined,
    want: { queued: 'draft', payload: { to: '', cc: '', subject: '', body: '', from: '' } } },
  { tool: 'draft_email', args: { to: ['a@b'], subject: 1, body: null, from: 'nobody@unknown-account.example' },
    want: { queued: 'draft', payload: { to: '', cc: '', subject: '', body: '', from: 'nobody@unknown-account.example' } } },
  // A message of an account that is no longer in the list: no own addresses.
  { tool: 'draft_reply', args: { id: G1, body: 'hi', reply_all: 'yes' },
    want: { queued: 'draft', payload: { reply_to_id: G1, to: 'Frank <frank@people.example>', cc: '', subject: 'Re: Hello from a removed account', body: 'hi' } } },
];

await main(async () => {
  const opts = options();
  const { dataHome, db } = seed(opts);
  const client = await connect(opts, dataHome);
  const rowCount = () => sqlite(db, 'SELECT COUNT(*) AS n FROM mcp_requests')[0].n;
  for (const c of CASES) {
    const label = `${c.tool} ${JSON.stringify(c.args)}`;
    const before = rowCount();
    const { text, isError } = await call(client, c.tool, c.args);
    if ('count' in c.want) {
      assert.equal(isError, false, `${label}: ${text}`);
      const list = JSON.parse(text);
      assert.ok(Array.isArray(list), label);
      assert.equal(list.length, c.want.count, label);
    } else if ('queued' in c.want) {
      assert.equal(isError, false, `${label}: ${text}`);
      const number = Number(/\(#(\d+)\)/.exec(text)[1]);
      const rows = sqlite(db, `SELECT kind, payload FROM mcp_requests WHERE id=${number}`);
      assert.equal(rows.length, 1, label);
      assert.equal(rows[0].kind, c.want.queued, label);
      assert.deepEqual(JSON.parse(rows[0].payload), c.want.payload, label);
    } else {
      assert.deepEqual({ isError, text }, c.want, label);
    }
    assert.equal(rowCount(), before + ('queued' in c.want ? 1 : 0), `${label}: rows queued`);
  }
  await client.close();
});
