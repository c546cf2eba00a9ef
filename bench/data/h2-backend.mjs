// An HTTP/2 backend over TLS for the refresh benchmark: the workspace list and each workspace's
// tasks, every answer after a fixed delay; "/sessions" tells how many connections were opened.
// Arguments: key file, certificate file, workspaces, delay in ms. Prints its port.
import http2 from 'node:http2';
import { readFileSync } from 'node:fs';

const [keyFile, certificateFile, workspaceText, delayText] = process.argv.slice(2);
const workspaces = Number(workspaceText);
const delay = Number(delayText);
let sessions = 0;

const item = (w, i) => JSON.stringify({
  id: `w${w}-t${i}`, title: `Подготовить отчёт по проекту и согласовать с командой ${i}`, boardId: 'b1',
  boardName: 'Доска', boardColor: 'label-blue', doneColumn: { id: `done-${w}`, name: 'Готово' },
  dueAt: `2025-03-${String(1 + (i * 7 + w) % 28).padStart(2, '0')}T10:30:00.250Z`,
});
const list = JSON.stringify({ data: Array.from({ length: workspaces }, (_, w) => ({ id: `ws-${w}` })) });
const tasks = (w) => `{"data":{"items":[${Array.from({ length: 50 }, (_, i) => item(w, i)).join(',')}]}}`;

const server = http2.createSecureServer({ key: readFileSync(keyFile), cert: readFileSync(certificateFile) });
server.on('session', () => { sessions += 1; });
server.on('stream', (stream, headers) => {
  const url = new URL(headers[':path'], 'https://x');
  if (url.pathname === '/sessions') {
    stream.respond({ ':status': 200 });
    stream.end(String(sessions));
    return;
  }
  const body = url.pathname === '/api/workspaces' ? list : tasks(Number(url.searchParams.get('workspaceId')?.slice(3)));
  setTimeout(() => {
    if (stream.destroyed) return;
    stream.respond({ ':status': 200, 'content-type': 'application/json' });
    stream.end(body);
  }, delay);
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
