// Shared by the SDK client scripts: seeding a data folder, starting quirn-mcp
// through the SDK's stdio transport, calling tools and reading the database.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

// Run after a passing script; a failing one leaves its data folder to look at.
const cleanups = [];

export function options() {
  const { values } = parseArgs({
    options: {
      server: { type: 'string' },
      seed: { type: 'string' },
      fixture: { type: 'string' },
      work: { type: 'string' },
      fillers: { type: 'string', default: '0' },
    },
  });
  for (const k of ['server', 'seed', 'fixture', 'work']) {
    if (!values[k]) throw new Error(`missing --${k}`);
  }
  return values;
}

// A fresh XDG_DATA_HOME seeded by the store's own code; returns the folder and
// the seed's manifest (message dates by id, the time the seed took as now).
export function seed(opts) {
  mkdirSync(opts.work, { recursive: true });
  const dataHome = mkdtempSync(join(opts.work, 'data-'));
  cleanups.push(() => rmSync(dataHome, { recursive: true, force: true }));
  const out = execFileSync(opts.seed, ['--fixture', opts.fixture, '--fillers', opts.fillers], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    encoding: 'utf8',
  });
  return { dataHome, manifest: JSON.parse(out), db: join(dataHome, 'Quirn', 'mail.sqlite') };
}

export async function connect(opts, dataHome) {
  const transport = new StdioClientTransport({
    command: opts.server,
    args: [],
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stderr: 'inherit',
  });
  const client = new Client({ name: 'quirn-test-client', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

// One tools/call through the SDK; the content must be exactly one text item.
export async function call(client, name, args) {
  const params = args === undefined ? { name } : { name, arguments: args };
  const result = await client.callTool(params);
  if (!Array.isArray(result.content) || result.content.length !== 1 ||
      result.content[0].type !== 'text' || typeof result.content[0].text !== 'string') {
    throw new Error(`${name}: content is not one text item: ${JSON.stringify(result)}`);
  }
  return { text: result.content[0].text, isError: result.isError === true };
}

export async function callJSON(client, name, args) {
  const { text, isError } = await call(client, name, args);
  if (isError) throw new Error(`${name} failed: ${text}`);
  return JSON.parse(text);
}

// Rows as the sqlite3 shell sees them, one object per row.
export function sqlite(db, sql) {
  const out = execFileSync('sqlite3', ['-json', db, sql], { encoding: 'utf8' });
  return out.trim() === '' ? [] : JSON.parse(out);
}

// ISO 8601 in UTC to the second, as the server writes dates.
export function isoSecond(unixSeconds) {
  return new Date(Math.floor(unixSeconds) * 1000).toISOString().replace(/\.\d{3}Z$/, 'Z');
}

export function graphemes(text) {
  return [...new Intl.Segmenter('en', { granularity: 'grapheme' }).segment(text)].map((s) => s.segment);
}

export async function main(fn) {
  try {
    await fn();
    for (const c of cleanups) c();
    console.log('ok');
    process.exit(0);
  } catch (e) {
    console.error(e && e.stack ? e.stack : e);
    process.exit(1);
  }
}
