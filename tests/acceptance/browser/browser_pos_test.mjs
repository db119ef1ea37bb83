// A web POS in headless Chromium against the running app: the page is served from another
// loopback origin and calls the app as the POS does (fetch with a JSON content type, so every
// call is preceded by a CORS preflight): a card payment polled until it is final, a refund of
// it, and a basket push that the display monitor must receive.
//
//   node browser_pos_test.mjs --app-port <port> --display-log <file of display_monitor --raw>
//
// Exit code 0 when every step passed, 1 on a failure, 77 when no Chromium is installed.

import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []));
const appPort = Number(args['app-port'] ?? 3060);
const displayLog = args['display-log'];
const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';
const deadline = Date.now() + 120_000; // the whole test, including two 15-second card runs

if (!existsSync(chromiumPath)) {
  console.log(`SKIP: no Chromium at ${chromiumPath} (apt-get install chromium)`);
  process.exit(77);
}

// The POS page: everything it does is in its script; the test reads window.posResult.
const page = `<!doctype html><meta charset="utf-8"><title>POS</title><body><pre id="log"></pre><script>
const app = 'http://127.0.0.1:${appPort}/';
const log = (line) => { document.getElementById('log').textContent += line + '\\n'; };
async function call(path, body) {
  const response = await fetch(app + path, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                            body: JSON.stringify(body)});
  const text = await response.text();
  log(path + ' -> ' + response.status + ' ' + text);
  return {status: response.status, json: text ? JSON.parse(text) : null};
}
async function untilFinal(id, type) {
  for (let i = 0; i < 100; ++i) {
    const answer = await call('T1/transaction_status', {id, type});
    if (answer.status !== 200) throw new Error('status answered ' + answer.status);
    if (answer.json.status !== 'pending') return answer.json;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  throw new Error('still pending after 100 polls');
}
async function run() {
  const alive = await fetch(app + 'x/server_status', {method: 'POST'});
  const id = 'web-' + Date.now();
  const start = await call('T1/transaction_start', {id, price: 1250, type: 'payment', cashPoint: 1});
  if (start.json.status !== 'success') throw new Error('payment refused: ' + start.json.message);
  const payment = await untilFinal(id, 'payment');
  const refundStart = await call('T1/transaction_start', {id, price: 1250, type: 'refund', cashPoint: 1});
  if (refundStart.json.status !== 'success') throw new Error('refund refused: ' + refundStart.json.message);
  const refund = await untilFinal(id, 'refund');
  const basket = await call('customer_display/updateBasket', {action: 'updateBasket', payload: BASKET});
  return {alive: await alive.text(), payment, refund, basketStatus: basket.status};
}
const BASKET = {
  basket: {models: [{quantity: 1, id: '7', singleAmount: 12.5, amount: 12.5,
                     article: {name: 'Browser Pizza', amount: 12.5}}],
           vouchers: [], quantity: 1, amount: 12.5,
           loyaltySystem: {points: {articles: 0, basketValue: 0, overall: 0}}, boxes: []},
  order: {amount: {value: 12.5, includes: {shipping: {value: 0}, tip: {value: 0}, donation: {value: 0},
                                           paymentFee: {value: 0}}},
          currency: 'EUR', currencyCode: '€'},
  store: {name: 'Browser Test Store', images: []},
  paymentQrCodeUrl: ''
};
window.posResult = run().then((result) => ({ok: true, result}), (error) => ({ok: false, error: String(error)}));
</script>`;

const pageServer = createServer((request, response) => {
  response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
  response.end(page);
});
await new Promise((resolve) => pageServer.listen(0, '127.0.0.1', resolve));
const pageUrl = `http://127.0.0.1:${pageServer.address().port}/pos.html`;

const failures = [];
const expect = (condition, what) => {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}`);
  if (!condition) failures.push(what);
};

const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const context = await browser.newContext();
  const tab = await context.newPage();
  const blocked = [];
  const preflights = [];
  tab.on('console', (message) => {
    if (/CORS|blocked|Private Network|private network/i.test(message.text())) blocked.push(message.text());
  });
  tab.on('requestfailed', (request) => blocked.push(`${request.method()} ${request.url()}: ${request.failure()?.errorText}`));
  const cdp = await context.newCDPSession(tab);
  await cdp.send('Network.enable');
  cdp.on('Network.requestWillBeSent', (event) => {
    if (event.request.method === 'OPTIONS') preflights.push(event.request.url);
  });
  cdp.on('Network.loadingFailed', (event) => {
    if (event.corsErrorStatus || event.blockedReason) {
      blocked.push(`${event.requestId}: ${JSON.stringify(event.corsErrorStatus ?? event.blockedReason)}`);
    }
  });

  await tab.goto(pageUrl);
  const outcome = await tab.evaluate(
    (timeout) => Promise.race([window.posResult,
                               new Promise((resolve) => setTimeout(() => resolve({ok: false, error: 'timed out'}), timeout))]),
    Math.max(1000, deadline - Date.now()));
  console.log(await tab.locator('#log').textContent());

  expect(outcome.ok, `the POS page ran every call${outcome.ok ? '' : ': ' + outcome.error}`);
  expect(blocked.length === 0, `the browser blocked no call${blocked.length ? ': ' + blocked.join('; ') : ''}`);
  expect(preflights.some((url) => url.endsWith('/T1/transaction_start')), 'the browser sent the preflight OPTIONS');
  if (outcome.ok) {
    const {payment, refund, basketStatus, alive} = outcome.result;
    expect(alive === 'server ok', 'server_status answered "server ok"');
    expect(payment.status === 'success' && payment.transactionId > 0, `the card payment ended with success (${payment.status})`);
    expect(['success', 'error'].includes(refund.status), `the refund ended (${refund.status} ${refund.message})`);
    expect(basketStatus === 200, 'the basket push was accepted');
  }
  if (displayLog) {
    const received = await waitFor(() => existsSync(displayLog) && readFileSync(displayLog, 'utf8').includes('"name":"Browser Test Store"'), 10_000);
    expect(received, 'the display monitor received the basket');
  }
} finally {
  await browser.close();
  pageServer.close();
}

console.log(`${failures.length === 0 ? 'PASS' : 'FAIL'}: browser POS test`);
process.exit(failures.length === 0 ? 0 : 1);

async function waitFor(predicate, timeout) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (predicate()) return true;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return predicate();
}
